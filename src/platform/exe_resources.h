// Executable resources: a small table of typed resources carried at the end of a
// program's own file, as a Windows program carries its icons in its resource section.
//
// The table is appended after the program image, which the system's loader never reads
// (an ELF file is loaded through its headers, not to its end), so a file with a table
// still runs. Layout, all numbers little-endian:
//
//   program image | data of each resource | directory | trailer
//
//   directory: one 16-byte record per resource:
//              type u16, id u16, language u16, 0 u16, offset u32, size u32
//              (offset counted from the first byte of the table)
//   trailer:   24 bytes: directory offset u32, resource count u32, table size u32
//              (data + directory + trailer), format version u32 (1), "SEO5RES" and a 0
//
// A file whose last 24 bytes are not such a trailer has no table. A trailer whose
// numbers do not describe a table inside the file is damaged: nothing reads from it and
// nothing is written over it.
//
// Threading: any thread. Failure: nothing throws; failures are nullopt or false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seo5::exe_resources {

struct Resource {
  uint16_t type = 0;
  uint16_t id = 0;
  uint16_t language = 0;
  std::string data;
};

struct ParsedFile {
  size_t image_size = 0;            // bytes before the table (the whole file when none)
  std::vector<Resource> resources;  // in table order; empty when there is no table
};

// Splits the bytes of a whole file into the program image and its resources; nullopt
// when the file ends in a damaged table.
std::optional<ParsedFile> Parse(std::string_view file);

// The bytes of a table holding `resources`, to append to a program image.
std::string BuildTable(const std::vector<Resource>& resources);

// The resources of the file at `path`, reading only its tail; an empty list when it has
// no table; nullopt when it cannot be read or its table is damaged.
std::optional<std::vector<Resource>> Read(const std::string& path);

// The resource of `type`, `id` and `language` in `resources`, or null.
const Resource* Find(const std::vector<Resource>& resources, uint16_t type, uint16_t id,
                     uint16_t language);

// Writes each of `changes` into the table of the file at `path`, replacing the resource
// with the same type, id and language and keeping every other one; a file without a
// table gets one. The table is replaced, never stacked, so any number of updates leaves
// one table. The new file is written beside the old one and renamed over it, with the
// old file's permissions: a crash leaves the old file or the new one, never a mix. False,
// with the file unchanged, when it cannot be read or written or its table is damaged.
bool Update(const std::string& path, const std::vector<Resource>& changes);

}  // namespace seo5::exe_resources
