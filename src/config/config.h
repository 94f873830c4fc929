// Process-wide values: service and search endpoints, the session, the branding fields,
// the click table and the names of the local files.
//
// Endpoint defaults are compiled in (CMake cache variables SEO5_*), pointing at the
// sandbox on loopback. Nothing is read from files or the environment at run time; tests
// and the CLI override the values in-process with the setters.
//
// Threading: every getter and setter may be called from any thread (values are copied
// out under a lock). In the client the setters run on the UI thread before any worker
// starts, so workers always see settled values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace seo5::config {

inline constexpr char kConfigFileName[] = "config.dat";
inline constexpr char kStyleFileName[] = "style.dat";
inline constexpr int kStyleFieldCount = 21;

// Base URLs of the service hosts: plain HTTP, ending with "/".
std::string MainServerUrl();
std::string BackupServerUrl();
// The server in use: the main one until the login window chooses the backup.
std::string ServerUrl();
void SetServerUrl(std::string url);
// Test and CLI overrides of the two compiled-in service hosts.
void SetMainServerUrl(std::string url);
void SetBackupServerUrl(std::string url);

// Search-engine hosts, "name" or "name:port", without scheme or path.
std::string SearchHost();
std::string SuggestHost();
std::string CacheHost();
std::string UpdateHost();
void SetSearchHost(std::string host);
void SetSuggestHost(std::string host);
void SetCacheHost(std::string host);
void SetUpdateHost(std::string host);
// The publisher's minisign public key (its base64 line, "RW..."), which every upgrade
// must be signed with. Built in; nothing at run time can change it.
std::string UpdatePublicKey();
// "http://" + SearchHost() + "/": the referer of most search requests.
std::string SearchHome();

// Set once by the successful login; empty before.
std::string SessionUser();
std::string SessionPassHash();
void SetSession(std::string user, std::string pass_hash);

// StyleFields: the cached agent style, the fields of "style.dat" in their order (GBK).
// All empty until the login window applies the cached style; set once per process.
struct StyleFields {
  std::string agent_uid;          // 0: passed to the registration page
  std::string stamp;              // 1: changes when the agent's branding changes
  std::string login_picture_url;  // 2: stored, not read back
  std::string title;              // 3: caption of the windows and the application
  std::string site_url;           // 4: the agent's web site, "http://..."
  std::string notice;             // 5: the login window's notice
  std::string icon_url;           // 6: stored, not read back
  // Places 7..20 of the table: kept as the file had them, read by nobody.
  std::array<std::string, kStyleFieldCount - 7> more;

  // Fills the places from `fields` in order; fields beyond the 21st are not kept.
  static StyleFields FromFields(const std::vector<std::string>& fields);
  bool operator==(const StyleFields&) const = default;
};
StyleFields Style();
void SetStyle(StyleFields style);

// Click weights by rank 0..100; fixed for the life of the process.
const std::array<int32_t, 101>& ClickTable();

// Puts every value back to its compiled-in default (tests).
void ResetForTesting();

}  // namespace seo5::config
