// The upgrade check runs at every start of the login window, whatever state the cached
// branding is in: a broken branding must not keep a fixed version from the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "config/config.h"
#include "login_fixture.h"

namespace seo5 {
namespace {

namespace fs = std::filesystem;
using testing::FakeLoginView;
using testing::LoginFixture;
using testing::RecordingUi;

// Fixture files come from SEO5_SOURCE_DIR, or from the current directory when that variable is
// unset.
std::string Fixtures() {
  const char* root = std::getenv("SEO5_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/fixtures/branding/";
}

// A whole cached branding in `dir`.
void PutBranding(const std::string& dir) {
  // A whole branding is the style file plus skins/Icon.ico and skins/NLogin.jpg.
  fs::copy_file(Fixtures() + "style.dat", dir + "/style.dat");
  fs::create_directory(dir + "/skins");
  fs::copy_file(Fixtures() + "one.ico", dir + "/skins/Icon.ico");
  fs::copy_file(Fixtures() + "login.jpg", dir + "/skins/NLogin.jpg");
}

class LoginUpgradeCheck : public LoginFixture {};

// Each case starts from a whole branding and then damages one part of it.
TEST_F(LoginUpgradeCheck, StartsWhateverTheCachedBrandingsState) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> state;
  } cases[] = {
      {"whole", [](const std::string&) {}},
      {"no style file", [](const std::string& dir) { fs::remove(dir + "/style.dat"); }},
      {"the icon missing", [](const std::string& dir) { fs::remove(dir + "/skins/Icon.ico"); }},
      {"the picture missing",
       [](const std::string& dir) { fs::remove(dir + "/skins/NLogin.jpg"); }},
      {"a style file that is not one",
       [](const std::string& dir) { fs::resize_file(dir + "/style.dat", 7); }},
      {"an icon that is a picture",
       [](const std::string& dir) {
         // overwrite_existing is needed because PutBranding has already placed an icon, and
         // copy_file would otherwise fail on the existing target.
         fs::copy_file(Fixtures() + "login.jpg", dir + "/skins/Icon.ico",
                       fs::copy_options::overwrite_existing);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the config and rebuilds the folder, so no case sees the previous case's files.
    config::ResetForTesting();
    fs::remove_all(dir);
    fs::create_directory(dir);
    PutBranding(dir);
    c.state(dir);
    FakeLoginView v;
    RecordingUi u;
    Login l(v, u, dir, [] {});
    int checks = 0;
    // Replaces the upgrade check with a counter; each FormCreate must call it exactly once.
    l.SetUpgradeCheck([&] { ++checks; });
    l.FormCreate();
    EXPECT_EQ(checks, 1);
  }
}

}  // namespace
}  // namespace seo5
