// The program's icon in its own executable file: the icon swap of the agent branding,
// and reading the icon back for the windows.
//
// The executable carries its icon as two resources of its resource table
// (platform/exe_resources.h), as a Windows program does: a group icon (type 14, id 1)
// whose one entry names the icon (type 3, id 1) holding the image data, both in the
// language 0x0804 (Chinese, Simplified). The build stores the default icon that way;
// ReplaceExeIcon writes an agent's icon over it.
//
// Threading: any thread; both touch only the files named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace seo5 {

constexpr uint16_t kGroupIconType = 14;
constexpr uint16_t kIconType = 3;
constexpr uint16_t kIconId = 1;
constexpr uint16_t kIconLanguage = 0x0804;

// Writes the first image of the icon file `icon_path` (the Windows .ico layout) into the
// executable `exe_path` as its icon: the 20-byte group record (0, 1, 1, bytes 6 to 17 of
// the icon file, 1) and the image's data. True when both were written. False, with the
// executable unchanged, when the icon file cannot be read, is not an icon (type 1, at
// least one image), is shorter than its 22-byte header, or its first image lies outside
// the file; or when the executable cannot be rewritten (its table is damaged, the folder
// is not writable). The executable is replaced by a rewritten copy in one rename, so it
// is never left half-written.
bool ReplaceExeIcon(const std::string& icon_path, const std::string& exe_path);

// The icon of the executable `exe_path` as the bytes of a one-image .ico file, built
// from its group icon and icon resources; nullopt when it carries none or they do not
// fit together.
std::optional<std::string> ReadExeIcon(const std::string& exe_path);

}  // namespace seo5
