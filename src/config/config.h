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
// "http://" + SearchHost() + "/": the referer of most search requests.
std::string SearchHome();

// Set once by the successful login; empty before.
std::string SessionUser();
std::string SessionPassHash();
void SetSession(std::string user, std::string pass_hash);

// Branding fields 0..20 (GBK); all empty until the login window fills them.
std::string StyleField(int index);
void SetStyleField(int index, std::string value);

// Click weights by rank 0..100; fixed for the life of the process.
const std::array<int32_t, 101>& ClickTable();

// Puts every value back to its compiled-in default (tests).
void ResetForTesting();

}  // namespace seo5::config
