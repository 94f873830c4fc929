/*
 * Reads and writes a resource table appended after a program image. ReadTrailer sorts a file's
 * last 24 bytes into no table, a damaged table, or a checked table with its size. ParseTable then
 * walks the directory and relies on those trailer checks having run first. Parse works on a whole
 * file held in memory, while Read fetches only the trailer and then the table with pread. Update
 * reads the whole file, merges the changes into the parsed resources, cuts the file back to its
 * image and appends a table built afresh by BuildTable.
 */
#include "platform/exe_resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace seo5::exe_resources {
namespace {

// A trailer is four u32 fields followed by the 8-byte magic; a directory record is four u16 fields
// followed by offset and size as u32.
constexpr size_t kTrailerSize = 24;
constexpr size_t kRecordSize = 16;
constexpr uint32_t kVersion = 1;
constexpr char kMagic[8] = {'S', 'E', 'O', '5', 'R', 'E', 'S', '\0'};
// Far more than an icon set needs; a bound on what a damaged or hostile file can make
// us allocate.
constexpr uint32_t kMaxTableSize = 64u << 20;

// Little-endian readers and writers that work the same on any machine's byte order; Get32 joins
// two halves, the second shifted up 16 bits.
uint32_t Get16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t Get32(std::string_view b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

enum class Tail { kNone, kDamaged, kTable };
struct TrailerInfo {
  Tail kind = Tail::kNone;
  uint32_t table_size = 0;
};

// Looks at a file's last 24 bytes, knowing its size.
TrailerInfo ReadTrailer(std::string_view trailer, uint64_t file_size) {
  TrailerInfo info;
  // A wrong size or a magic mismatch at bytes 16 to 23 means there is no table at all; from here
  // on, any failed check marks the tail damaged rather than absent.
  if (trailer.size() != kTrailerSize || std::memcmp(trailer.data() + 16, kMagic, 8) != 0)
    return info;
  info.kind = Tail::kDamaged;
  uint32_t dir_offset = Get32(trailer, 0);
  uint32_t count = Get32(trailer, 4);
  uint32_t table_size = Get32(trailer, 8);
  // These checks make the trailer consistent: the table fits in the file, the directory starts
  // inside the data part, and the directory exactly fills the space up to the trailer. For one
  // 10-byte resource: dir_offset 10, count 1, table_size 10 + 16 + 24 = 50, and 1 * 16 equals 50 -
  // 24 - 10. The count is widened to 64 bits so that the product cannot wrap.
  if (Get32(trailer, 12) != kVersion || table_size > kMaxTableSize || table_size > file_size ||
      table_size < kTrailerSize || dir_offset > table_size - kTrailerSize ||
      static_cast<uint64_t>(count) * kRecordSize != table_size - kTrailerSize - dir_offset)
    return info;
  info.kind = Tail::kTable;
  info.table_size = table_size;
  return info;
}

// Reads the resources of a whole table (checked by ReadTrailer).
std::optional<std::vector<Resource>> ParseTable(std::string_view table) {
  // ReadTrailer has already proved that the directory lies inside the table, so the record reads
  // below stay in range; only each record's data span is checked here.
  std::string_view trailer = table.substr(table.size() - kTrailerSize);
  uint32_t dir_offset = Get32(trailer, 0);
  uint32_t count = Get32(trailer, 4);
  std::vector<Resource> resources;
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = dir_offset + static_cast<size_t>(i) * kRecordSize;
    uint32_t offset = Get32(table, at + 8);
    uint32_t size = Get32(table, at + 12);
    // A resource's data must end at or before the directory; the subtraction form avoids the
    // overflow that offset + size could reach.
    if (offset > dir_offset || size > dir_offset - offset) return std::nullopt;
    Resource r;
    r.type = static_cast<uint16_t>(Get16(table, at));
    r.id = static_cast<uint16_t>(Get16(table, at + 2));
    r.language = static_cast<uint16_t>(Get16(table, at + 4));
    r.data.assign(table.substr(offset, size));
    resources.push_back(std::move(r));
  }
  return resources;
}

// Reads to the end of the file, retrying any read that a signal interrupted.
bool ReadAll(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
}

bool PreadExactly(int fd, char* into, size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = pread(fd, into, size, at);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes here means the file ended early, which counts as failure, unlike in ReadAll.
    if (n <= 0) return false;
    into += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

std::optional<ParsedFile> Parse(std::string_view file) {
  ParsedFile parsed;
  parsed.image_size = file.size();
  // A file shorter than a trailer has no table, so the whole file counts as image.
  if (file.size() < kTrailerSize) return parsed;
  TrailerInfo info = ReadTrailer(file.substr(file.size() - kTrailerSize), file.size());
  if (info.kind == Tail::kNone) return parsed;
  // A damaged tail yields nullopt, so Update refuses to write over it.
  if (info.kind == Tail::kDamaged) return std::nullopt;
  std::optional<std::vector<Resource>> resources =
      ParseTable(file.substr(file.size() - info.table_size));
  if (!resources) return std::nullopt;
  parsed.image_size = file.size() - info.table_size;
  parsed.resources = std::move(*resources);
  return parsed;
}

std::string BuildTable(const std::vector<Resource>& resources) {
  std::string table;
  std::vector<uint32_t> offsets;
  for (const Resource& r : resources) {
    offsets.push_back(static_cast<uint32_t>(table.size()));
    table += r.data;
  }
  // Data comes first, in input order, so each record's offset is the table length before its data
  // was appended; the directory begins where the data ends.
  uint32_t dir_offset = static_cast<uint32_t>(table.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    Put16(table, resources[i].type);
    Put16(table, resources[i].id);
    Put16(table, resources[i].language);
    Put16(table, 0);
    Put32(table, offsets[i]);
    Put32(table, static_cast<uint32_t>(resources[i].data.size()));
  }
  // This size already counts the 24-byte trailer that is still to be appended.
  uint32_t table_size = static_cast<uint32_t>(table.size() + kTrailerSize);
  Put32(table, dir_offset);
  Put32(table, static_cast<uint32_t>(resources.size()));
  Put32(table, table_size);
  Put32(table, kVersion);
  table.append(kMagic, sizeof kMagic);
  return table;
}

// Reads only the last 24 bytes and then the table, never the program image.
std::optional<std::vector<Resource>> Read(const std::string& path) {
  int fd = files::OpenRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<Resource>> result;
  struct stat info;
  if (fstat(fd, &info) == 0) {
    uint64_t size = static_cast<uint64_t>(info.st_size);
    std::string trailer(kTrailerSize, '\0');
    // A file too short for a trailer gives an empty list, as a file without a table does; a failed
    // fstat, a failed pread or a damaged tail leave result as nullopt.
    if (size < kTrailerSize) {
      result.emplace();
    } else if (PreadExactly(fd, trailer.data(), kTrailerSize,
                            static_cast<off_t>(size - kTrailerSize))) {
      TrailerInfo tail = ReadTrailer(trailer, size);
      if (tail.kind == Tail::kNone) {
        result.emplace();
      } else if (tail.kind == Tail::kTable) {
        std::string table(tail.table_size, '\0');
        if (PreadExactly(fd, table.data(), table.size(),
                         static_cast<off_t>(size - tail.table_size)))
          result = ParseTable(table);
      }
    }
  }
  close(fd);
  return result;
}

// Returns the first match when several resources share the same type, id and language.
const Resource* Find(const std::vector<Resource>& resources, uint16_t type, uint16_t id,
                     uint16_t language) {
  for (const Resource& r : resources)
    if (r.type == type && r.id == id && r.language == language) return &r;
  return nullptr;
}

bool Update(const std::string& path, const std::vector<Resource>& changes) {
  int fd = files::OpenRegularFileForReading(path);
  if (fd < 0) return false;
  std::string file;
  struct stat info;
  bool read_ok = fstat(fd, &info) == 0 && ReadAll(fd, file);
  close(fd);
  if (!read_ok) return false;
  std::optional<ParsedFile> parsed = Parse(file);
  if (!parsed) return false;
  std::vector<Resource> resources = std::move(parsed->resources);
  // Each change replaces every resource with its type, id and language, or is appended when none
  // matches; a later change with the same key overrides an earlier one.
  for (const Resource& change : changes) {
    bool replaced = false;
    for (Resource& r : resources) {
      if (r.type == change.type && r.id == change.id && r.language == change.language) {
        r.data = change.data;
        replaced = true;
      }
    }
    if (!replaced) resources.push_back(change);
  }
  // Cutting the file back to image_size drops the old table, so only the new one remains; the file
  // keeps its old permission bits, masked to 07777.
  file.resize(parsed->image_size);
  file += BuildTable(resources);
  return files::WriteFileAtomically(path, file, info.st_mode & 07777);
}

}  // namespace seo5::exe_resources
