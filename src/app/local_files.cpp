/*
 * Builds and reads the bytes of "style.dat" and "config.dat": fields joined by "[*]" and sealed
 * with EnvelopeEncrypt, opened with EnvelopeDecrypt and split again. The sniff checks read a
 * download's first bytes and the icon header's little-endian fields, so a file is kept only when
 * it looks like what its name says. PathIn finds a name in a folder without regard to letter case.
 */
#include "app/local_files.h"

#include <cstdint>

#include "service/cipher.h"
#include "text/fields.h"

namespace seo5 {
namespace {

constexpr char kSeparator[] = "[*]";

uint32_t Le(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::string Join(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A field that itself holds "[*]" would read back as two fields.
    if (i > 0) text += kSeparator;
    text += fields[i];
  }
  return text;
}

}  // namespace

std::vector<std::string> StyleFileFields(const StringGrid& grid, const std::string& server_url) {
  auto cell = [&grid](int col) { return grid.Cell(col, 1); };
  return {cell(7), cell(2), server_url + cell(1), cell(4), "http://" + cell(5), cell(9),
          server_url + cell(8)};
}

std::string StyleFileBytes(const std::vector<std::string>& fields) {
  return EnvelopeEncrypt(Join(fields));
}

std::vector<std::string> StyleFileFieldsOf(std::string_view bytes) {
  return SplitFields(EnvelopeDecrypt(bytes), kSeparator);
}

std::string ConfigFileBytes(const std::string& user, const std::string& pass_hash) {
  return EnvelopeEncrypt(user + kSeparator + pass_hash);
}

bool LooksLikeJpeg(std::string_view bytes) {
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 &&
         static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool LooksLikeIcon(std::string_view bytes) {
  constexpr size_t kHeader = 6, kEntry = 16;
  if (bytes.size() < kHeader + kEntry) return false;
  if (Le(bytes, 0, 2) != 0 || Le(bytes, 2, 2) != 1 || Le(bytes, 4, 2) == 0) return false;
  uint64_t size = Le(bytes, 14, 4);
  uint64_t offset = Le(bytes, 18, 4);
  // Size and offset are widened to 64 bits so their sum cannot wrap: offset 0xFFFFFFF0 with size
  // 0x20 gives 0x100000010, past any file, and is refused.
  return size > 0 && offset >= kHeader + kEntry && offset + size <= bytes.size();
}

}  // namespace seo5

#include "platform/files.h"

namespace seo5 {

std::string PathIn(const std::string& dir, const std::string& name) {
  std::optional<std::string> found = files::FindInFolder(dir, name);
  return found ? *found : files::JoinPath(dir, name);
}

}  // namespace seo5
