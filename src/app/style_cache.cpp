// The readers of "style.dat" and "config.dat" at the login window's start, and the
// writer of "config.dat" after a successful login.
#include <cstdio>
#include <stdexcept>

#include "app/branding.h"
#include "app/branding_feed.h"
#include "app/local_files.h"
#include "config/config.h"
#include "platform/files.h"
#include "service/cipher.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "platform/log.h"

namespace seo5 {
namespace {

// Builds the one error text of a refusal: the GBK message followed by the path, converted from
// UTF-8 to GBK and put in double quotes. Callers catch it as std::runtime_error.
[[noreturn]] void Refuse(const char* what_utf8, const std::string& path) {
  throw std::runtime_error(Gbk(what_utf8) + "\"" + Utf8ToGbk(path) + "\"");
}

// A branding file of "skins" that the style reader checks before it is used.
struct SkinFile {
  const char* name;
  size_t max_bytes;
  // Judges the bytes that were read. False makes CheckedSkinFile refuse with wrong_utf8.
  bool (*looks_right)(std::string_view);
  const char* wrong_utf8;  // the message when it is not what its name says
};
const SkinFile kIcon{kIconName, kMaxIconBytes, LooksLikeIcon, "不是有效的图标文件："};
const SkinFile kLoginPicture{kLoginPictureName, kMaxLoginPictureBytes, LooksLikeJpeg,
                             "不是有效的 JPEG 图片："};

// The path of `file`; throws the message to show when it is missing or not usable.
std::string CheckedSkinFile(const std::string& local_dir, const SkinFile& file) {
  std::string skins = PathIn(local_dir, kSkinsFolder);
  std::string path = PathIn(skins, file.name);
  // The bytes serve only the content check. The caller gets the path, not them.
  std::optional<std::string> bytes = files::ReadFile(path, file.max_bytes);
  if (!bytes) Refuse("无法打开文件", path);
  if (!file.looks_right(*bytes)) Refuse(file.wrong_utf8, path);
  return path;
}

}  // namespace

// Reads and decodes style.dat and sets the style in config. It then publishes the branding in
// three growing steps: title and notice, then with the icon, then with the login picture. Each
// Publish comes before the next skin check. So a refused icon or picture still leaves the style
// set and the earlier branding published when the exception leaves.
void ApplyCachedStyle(const std::string& local_dir, const std::string& style_path) {
  std::optional<std::string> bytes = files::ReadFile(style_path, kMaxStyleFileBytes);
  if (!bytes) Refuse("无法读取文件", style_path);
  std::vector<std::string> fields;
  try {
    fields = StyleFileFieldsOf(*bytes);
  } catch (const CipherError& e) {
    // Rethrown as runtime_error so that a bad style file reaches the caller as the same type as
    // the other refusals here.
    throw std::runtime_error(e.what());
  }
  config::StyleFields style = config::StyleFields::FromFields(fields);
  config::SetStyle(style);

  Branding branding;
  branding.title = style.title;
  branding.notice = style.notice;
  Brandings().Publish(branding);
  branding.icon = CheckedSkinFile(local_dir, kIcon);
  Brandings().Publish(branding);
  branding.login_picture = CheckedSkinFile(local_dir, kLoginPicture);
  Brandings().Publish(branding);
}

// True when both skin files pass the checks ApplyCachedStyle makes. The refusal's message is
// dropped.
bool CachedBrandingWhole(const std::string& local_dir) {
  try {
    CheckedSkinFile(local_dir, kIcon);
    CheckedSkinFile(local_dir, kLoginPicture);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Finds config.dat in local_dir, decrypts it and splits it at "[*]". The first two fields are the
// user and the password, and extra fields are ignored. A missing file, a failed read, a cipher
// error or fewer than two fields all give nullopt.
std::optional<RememberedLogin> ReadRememberedLogin(const std::string& local_dir) {
  std::optional<std::string> path = files::FindInFolder(local_dir, config::kConfigFileName);
  if (!path) return std::nullopt;
  std::optional<std::string> bytes = files::ReadFile(*path, kMaxConfigFileBytes);
  if (!bytes) return std::nullopt;
  std::vector<std::string> fields;
  try {
    fields = SplitFields(EnvelopeDecrypt(*bytes), "[*]");
  } catch (const CipherError&) {
    return std::nullopt;
  }
  if (fields.size() < 2) return std::nullopt;
  return RememberedLogin{fields[0], fields[1]};
}

void SaveLogin(const std::string& local_dir, bool remember, const std::string& user,
               const std::string& password, bool password_is_hash) {
  std::string path = PathIn(local_dir, config::kConfigFileName);
  // A user name containing the separator "[*]" would split wrongly when read back, so it is not
  // remembered. As with remember == false, the file is then removed.
  bool keep = remember && user.find("[*]") == std::string::npos;
  // A password flagged as a hash is written as given; otherwise its PasswordHash is written.
  bool ok = keep ? files::WriteFileAtomically(
                       path,
                       ConfigFileBytes(user, password_is_hash ? password : PasswordHash(password)),
                       kPrivateFileMode)
                 : files::RemoveFile(path);
  // A failed write or removal is only logged; SaveLogin reports nothing to its caller.
  if (!ok) Log(std::string("seo5: cannot ") + (keep ? "write " : "remove ") + path);
}

}  // namespace seo5
