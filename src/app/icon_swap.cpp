#include "app/icon_swap.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/exe_resources.h"
#include "platform/files.h"

namespace seo5 {
namespace {

constexpr size_t kIconHeaderSize = 22;   // the file header and the first image's entry
constexpr size_t kGroupRecordSize = 20;  // header of 6 bytes and one entry of 14
// Far beyond any icon (a 256 x 256 image of 32 bits is 256 KiB): a bound against a
// hostile file claiming gigabytes.
constexpr uint32_t kMaxImageSize = 16u << 20;

uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

struct IconImage {
  std::string header;  // the first 22 bytes of the file
  std::string data;    // the first image's data
};

// The whole file is read: room for the largest first image and the others beside it.
constexpr size_t kMaxIconFileSize = 2 * size_t{kMaxImageSize};

std::optional<IconImage> ReadFirstImage(const std::string& icon_path) {
  std::optional<std::string> file = files::ReadFile(icon_path, kMaxIconFileSize);
  if (!file || file->size() < kIconHeaderSize) return std::nullopt;
  IconImage image;
  image.header = file->substr(0, kIconHeaderSize);
  if (Get16(image.header, 2) != 1 || Get16(image.header, 4) < 1) return std::nullopt;
  uint64_t size = Get32(image.header, 14);
  uint64_t offset = Get32(image.header, 18);
  if (size == 0 || size > kMaxImageSize || offset + size > file->size()) return std::nullopt;
  image.data = file->substr(offset, size);
  return image;
}

}  // namespace

bool ReplaceExeIcon(const std::string& icon_path, const std::string& exe_path) {
  std::optional<IconImage> image = ReadFirstImage(icon_path);
  if (!image) return false;
  std::string group;
  Put16(group, 0);
  Put16(group, 1);  // icon type
  Put16(group, 1);  // one entry
  group.append(image->header, 6, 12);  // width .. byte size of the image data
  Put16(group, kIconId);
  exe_resources::Resource group_resource{kGroupIconType, kIconId, kIconLanguage, group};
  exe_resources::Resource icon_resource{kIconType, kIconId, kIconLanguage,
                                        std::move(image->data)};
  return exe_resources::Update(exe_path, {group_resource, icon_resource});
}

std::optional<std::string> ReadExeIcon(const std::string& exe_path) {
  std::optional<std::vector<exe_resources::Resource>> resources = exe_resources::Read(exe_path);
  if (!resources) return std::nullopt;
  const exe_resources::Resource* group =
      exe_resources::Find(*resources, kGroupIconType, kIconId, kIconLanguage);
  if (group == nullptr || group->data.size() < kGroupRecordSize ||
      Get16(group->data, 4) < 1)
    return std::nullopt;
  uint16_t icon_id = static_cast<uint16_t>(Get16(group->data, 18));
  const exe_resources::Resource* icon =
      exe_resources::Find(*resources, kIconType, icon_id, kIconLanguage);
  if (icon == nullptr || icon->data.empty()) return std::nullopt;
  std::string file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  file.append(group->data, 6, 8);  // width, height, colour count, reserved, planes, bits
  Put32(file, static_cast<uint32_t>(icon->data.size()));
  Put32(file, kIconHeaderSize);
  file += icon->data;
  return file;
}

}  // namespace seo5
