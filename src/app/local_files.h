// The local files of the login window, byte for byte, and the checks on the branding
// files before they are used or kept.
//
// "style.dat": EnvelopeEncrypt of the seven style fields joined by "[*]"; "config.dat":
// EnvelopeEncrypt of user name + "[*]" + PasswordHash. Nothing before or after, no line
// end. Both are GBK inside, upper-case hex outside, and were first written by a Windows
// program: files already on users' machines must keep opening.
//
// Threading: pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/string_grid.h"

namespace seo5 {

// Bounds on what is read or kept. A real style file is well under 2 KB, a config file
// under 300 bytes; the branding files are small pictures and a style sheet. Anything
// larger is not one of ours and is refused rather than read into memory.
inline constexpr size_t kMaxStyleFileBytes = 64 << 10;
inline constexpr size_t kMaxConfigFileBytes = 4 << 10;
inline constexpr size_t kMaxLoginPictureBytes = 4 << 20;
inline constexpr size_t kMaxIconBytes = 1 << 20;
inline constexpr size_t kMaxSkinBytes = 256 << 10;

// The mode of "config.dat" (the password hash is the login credential), "style.dat" and
// the branding files: the owner's alone.
inline constexpr unsigned kPrivateFileMode = 0600;

inline constexpr char kSkinsFolder[] = "skins";
inline constexpr char kLoginPictureName[] = "NLogin.jpg";
inline constexpr char kIconName[] = "Icon.ico";
inline constexpr char kSkinName[] = "skins.skn";

// The seven fields of "style.dat" from row 1 of the agent style grid (columns 7, 2,
// ServerUrl + 1, 4, "http://" + 5, 9, ServerUrl + 8).
std::vector<std::string> StyleFileFields(const StringGrid& grid, const std::string& server_url);
// The file's bytes for `fields`. Throws CipherError when the text ends in a zero byte.
std::string StyleFileBytes(const std::vector<std::string>& fields);
// The fields of a style file's bytes. Throws CipherError (kNotHexMessage) when the bytes
// or what they open to are not hex.
std::vector<std::string> StyleFileFieldsOf(std::string_view bytes);

// The bytes of "config.dat" for a remembered login.
std::string ConfigFileBytes(const std::string& user, const std::string& pass_hash);

// A JPEG file begins with its start-of-image marker and the marker of its first segment.
bool LooksLikeJpeg(std::string_view bytes);
// An icon file: the header (reserved 0, type 1, at least one image) and the directory
// entry of the first image, whose data lies inside the file.
bool LooksLikeIcon(std::string_view bytes);

}  // namespace seo5

namespace seo5 {

// The path of `name` in `dir`: the existing entry whose name matches without regard to
// letter case, else `dir`/`name`.
std::string PathIn(const std::string& dir, const std::string& name);

}  // namespace seo5
