// The agent-style step against a real HTTP server: the style request, the stamp rule, the
// downloads into "skins" with their checks and bounds, the copy and the restart script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "app/branding.h"
#include "app/local_files.h"
#include "app/restart.h"
#include "config/config.h"
#include "platform/files.h"
#include "recording_ui.h"
#include "service/cipher.h"
#include "service/gateway.h"
#include "sync/mutex.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Reads a branding fixture under SEO5_SOURCE_DIR, or under the current directory when that is
// unset, capped at 1 MiB (1 << 20). A missing file throws instead of yielding empty bytes, so no
// test compares against nothing.
std::string Fixture(const std::string& name) {
  const char* root = std::getenv("SEO5_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/tests/fixtures/branding/" + name;
  std::optional<std::string> bytes = files::ReadFile(path, 1 << 20);
  if (!bytes) throw std::runtime_error("missing fixture " + path);
  return *bytes;
}

// One agent style row: picture, stamp, title, site, agent id, icon, notice, skin.
std::string StyleRow(const std::string& stamp, const std::string& picture) {
  // Only the stamp and the picture vary. Every other piece is fixed, so ExpectedStyleFile can
  // predict the cached file from those two alone.
  return "7[*]" + picture + "[*]" + stamp + "[*]x[*]" + Gbk("星辰网络") + "[*]www.xc.example[*]y[*]1002[*]" +
         "skins/1002/Icon.ico[*]" + Gbk("欢迎！") + "[*]skins/1002/skins.skn";
}

// Each test gets a fresh temporary folder and a local server that answers the style request and
// serves files under /skins/. The config points at that server. State that the server's threads
// touch sits behind mu_.
class AgentStyleStep : public ::testing::Test {
 protected:
  AgentStyleStep() {
    // Clears config first, so a style cached by an earlier test (see SetStyle below) cannot make
    // this test's stamp look already cached.
    config::ResetForTesting();
    dir = (std::filesystem::temp_directory_path() / "seo5-agent-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets dir's writable buffer.
    // Afterwards dir names a new, unique folder.
    if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    {
      MutexLock hold(&mu_);
      files_["/skins/1002/NLogin.jpg"] = Fixture("login.jpg");
      files_["/skins/1002/Icon.ico"] = Fixture("several.ico");
      files_["/skins/1002/skins.skn"] = "window { background: #203040; }\n";
    }
    // An empty reply_ answers 500, which lets a case make the style request fail. Otherwise the
    // reply goes out wrapped by EnvelopeEncrypt.
    server.server().Post("/GetGrid.asp", [this](const httplib::Request&, httplib::Response& res) {
      MutexLock hold(&mu_);
      if (reply_.empty()) return void(res.status = 500);
      res.set_content(EnvelopeEncrypt(reply_), "text/plain");
    });
    // Every /skins/ request is counted, 404s included, so Downloads() shows whether the step tried
    // to fetch at all. Keys in files_ are full request paths with the leading slash.
    server.server().Get("/skins/.*", [this](const httplib::Request& req, httplib::Response& res) {
      MutexLock hold(&mu_);
      ++downloads_;
      auto it = files_.find(req.path);
      if (it == files_.end()) return void(res.status = 404);
      res.set_content(it->second, "application/octet-stream");
    });
    server.Start();
    config::SetServerUrl(server.BaseUrl());
    // The "program" of the folder: a file named like the running one, as in the product.
    std::string running = files::ExecutablePath();
    // The file is named after the running executable, as the step expects. If the path had no '/',
    // rfind gives npos, npos + 1 wraps to 0, and the whole name is used. Mode 0755 lets the first
    // test check that the step keeps it.
    exe = dir + "/" + running.substr(running.rfind('/') + 1);
    files::WriteFileAtomically(exe, "#!/bin/sh\n", 0755);
  }
  // Stops the server before deleting the folder, so no handler runs against a half-removed test.
  ~AgentStyleStep() override {
    server.Stop();
    config::ResetForTesting();
    std::filesystem::remove_all(dir);
  }

  void Answer(const std::string& reply) {
    MutexLock hold(&mu_);
    reply_ = reply;
  }
  void Serve(const std::string& path, std::string bytes) {
    MutexLock hold(&mu_);
    files_[path] = std::move(bytes);
  }
  void Unserve(const std::string& path) {
    MutexLock hold(&mu_);
    files_.erase(path);
  }
  // Uses at(), so asking for a path that is not served throws rather than inserting an empty
  // entry.
  std::string ServedAt(const std::string& path) {
    MutexLock hold(&mu_);
    return files_.at(path);
  }
  // Masks with 07777 to keep only the permission bits. Returns 0 when stat fails, so an absent
  // file can never match an expected mode.
  unsigned Mode(const std::string& name) {
    struct stat info;
    if (stat((dir + "/" + name).c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }
  int Downloads() {
    MutexLock hold(&mu_);
    return downloads_;
  }
  // Each client the step asks for gets a 5 s connect limit and a 20 s total limit, well inside a
  // test's patience if the server stalls.
  AgentStyleOutcome Run() {
    return RunAgentStyleStep(dir, "xc", ui, [] {
      std::unique_ptr<HttpClient> client = NewHttpClient();
      HttpLimits limits;
      limits.connect = std::chrono::milliseconds(5000);
      limits.total = std::chrono::milliseconds(20000);
      client->SetLimits(limits);
      return client;
    }, nullptr);
  }
  bool Has(const std::string& name) { return files::IsRegularFile(dir + "/" + name); }
  std::string Read(const std::string& name) {
    return files::ReadFile(dir + "/" + name, 8 << 20).value_or("<none>");
  }
  std::string ExpectedStyleFile(const std::string& stamp, const std::string& picture) {
    return EnvelopeEncrypt("1002[*]" + stamp + "[*]" + server.BaseUrl() + picture + "[*]" +
                           Gbk("星辰网络") + "[*]http://www.xc.example[*]" + Gbk("欢迎！") + "[*]" +
                           server.BaseUrl() + "skins/1002/Icon.ico");
  }

  std::string dir;
  std::string exe;
  testing::TestServer server;
  testing::RecordingUi ui;

 private:
  // Shared with the server's threads.
  Mutex mu_;
  std::string reply_ GUARDED_BY(mu_);
  std::map<std::string, std::string> files_ GUARDED_BY(mu_);
  int downloads_ GUARDED_BY(mu_) = 0;
};

TEST_F(AgentStyleStep, ANewStampCachesTheStyleDownloadsItsFilesAndRestarts) {
  // Written with mode 0664 beforehand, so the test can check that the step leaves files it does
  // not own alone.
  files::WriteFileAtomically(dir + "/notes.txt", "mine", 0664);
  Answer(StyleRow("s1", "skins/1002/NLogin.jpg"));
  EXPECT_EQ(Run(), AgentStyleOutcome::kRestarting);
  EXPECT_EQ(Read("style.dat"), ExpectedStyleFile("s1", "skins/1002/NLogin.jpg"));
  EXPECT_EQ(Read("skins/NLogin.jpg"), Fixture("login.jpg"));
  EXPECT_EQ(Read("skins/Icon.ico"), Fixture("several.ico"));
  EXPECT_EQ(Read("skins/skins.skn"), "window { background: #203040; }\n");
  EXPECT_TRUE(Has(kReplacementName));
  EXPECT_TRUE(Has(kRestartScriptName));
  EXPECT_TRUE(ui.boxes.empty());
  // The branding is the owner's alone; the folder's other files keep their modes.
  for (const char* name : {"style.dat", "skins/NLogin.jpg", "skins/Icon.ico", "skins/skins.skn"})
    EXPECT_EQ(Mode(name), 0600u) << name;
  EXPECT_EQ(Mode("notes.txt"), 0664u);
  EXPECT_EQ(Mode(exe.substr(dir.size() + 1)), 0755u);
}

// The cached stamp counts only while the files it names are there: otherwise the login
// fetches them again (a start with a missing picture or icon shows an error until then).
TEST_F(AgentStyleStep, TheCachedStampChangesNothingWhileItsFilesAreWhole) {
  // Sets up a fully cached state: the same stamp in config and every named file present and valid.
  // Run must then neither download nor rewrite style.dat.
  Answer(StyleRow("s1", "skins/1002/NLogin.jpg"));
  config::StyleFields cached;
  cached.stamp = "s1";
  config::SetStyle(cached);
  std::filesystem::create_directory(dir + "/skins");
  files::WriteFileAtomically(dir + "/style.dat", "cached");
  files::WriteFileAtomically(dir + "/skins/Icon.ico", Fixture("one.ico"));
  files::WriteFileAtomically(dir + "/skins/NLogin.jpg", Fixture("login.jpg"));
  EXPECT_EQ(Run(), AgentStyleOutcome::kContinue);
  EXPECT_EQ(Downloads(), 0);
  EXPECT_EQ(Read("style.dat"), "cached");

  struct Case {
    const char* what;
    std::function<void()> harm;
  } cases[] = {
      {"the icon is missing", [&] { files::RemoveFile(dir + "/skins/Icon.ico"); }},
      {"the picture is missing", [&] { files::RemoveFile(dir + "/skins/NLogin.jpg"); }},
      {"the picture is not a JPEG",
       [&] { files::WriteFileAtomically(dir + "/skins/NLogin.jpg", "<html>"); }},
  };
  // The harms add up across cases, but each Run restores the whole branding before the next harm.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.harm();
    // The replacement is removed before each Run, so Has(kReplacementName) afterwards proves that
    // this Run wrote it.
    files::RemoveFile(dir + "/" + kReplacementName);
    EXPECT_EQ(Run(), AgentStyleOutcome::kRestarting);
    EXPECT_EQ(Read("style.dat"), ExpectedStyleFile("s1", "skins/1002/NLogin.jpg"));
    EXPECT_EQ(Read("skins/Icon.ico"), Fixture("several.ico"));
    EXPECT_EQ(Read("skins/NLogin.jpg"), Fixture("login.jpg"));
    EXPECT_TRUE(Has(kReplacementName));
  }
}

TEST_F(AgentStyleStep, NoStyleOrAnEmptyStampChangesNothing) {
  struct Case {
    const char* what;
    // Only an empty reply makes the server answer 500. That case alone expects one box, carrying
    // the list-fetch error text.
    std::string reply;  // empty: the request fails
    size_t boxes;
  } cases[] = {
      {"the request fails", "", 1},
      {"no style for the user", "0", 0},
      {"an empty stamp", StyleRow("", "skins/1002/NLogin.jpg"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.boxes.clear();
    Answer(c.reply);
    EXPECT_EQ(Run(), AgentStyleOutcome::kContinue);
    ASSERT_EQ(ui.boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(ui.boxes[0].text, ListFetchErrorText());
    }
    EXPECT_FALSE(Has("style.dat"));
    EXPECT_EQ(Downloads(), 0);
  }
}

TEST_F(AgentStyleStep, ANewStampWithoutAPictureRewritesOnlyTheStyleFile) {
  // An uppercase name tests that the step rewrites the style file under the name it already has.
  // The blank picture means nothing is downloaded.
  files::WriteFileAtomically(dir + "/STYLE.DAT", "old");
  Answer(StyleRow("s2", "  "));
  EXPECT_EQ(Run(), AgentStyleOutcome::kContinue);
  EXPECT_EQ(Read("STYLE.DAT"), ExpectedStyleFile("s2", "  "));  // under the name it had
  EXPECT_FALSE(Has("style.dat"));
  EXPECT_EQ(Downloads(), 0);
  EXPECT_FALSE(Has(kReplacementName));
}

// A failed download writes nothing: style.dat stays as it was (here: absent, a fresh
// install), so it never names files that are not there, and the next login with the
// same stamp tries again and completes the branding.
TEST_F(AgentStyleStep, AFailedDownloadLeavesTheCachedStyleAndTheNextLoginTriesAgain) {
  struct Case {
    const char* what;
    const char* path;
    std::string bytes;  // empty: the server answers 404
  } cases[] = {
      {"a picture that is not a JPEG", "/skins/1002/NLogin.jpg", "<html>not found</html>"},
      {"a huge picture", "/skins/1002/NLogin.jpg",
       Fixture("login.jpg") + std::string(kMaxLoginPictureBytes, 'x')},
      {"an icon that is a picture", "/skins/1002/Icon.ico", Fixture("login.jpg")},
      {"an icon whose image lies outside it", "/skins/1002/Icon.ico",
       Fixture("one.ico").substr(0, 60)},
      {"a missing icon", "/skins/1002/Icon.ico", ""},
      {"a huge skin", "/skins/1002/skins.skn", std::string(kMaxSkinBytes + 1, ' ')},
  };
  // Every case gets a new stamp, so its first Run sees a stamp unlike the one the previous case
  // cached.
  int stamp = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case left, so each case starts as a fresh install.
    std::filesystem::remove_all(dir + "/skins");
    files::RemoveFile(dir + "/style.dat");
    files::RemoveFile(dir + "/" + kReplacementName);
    files::RemoveFile(dir + "/" + kRestartScriptName);
    std::string original = ServedAt(c.path);
    if (c.bytes.empty())
      Unserve(c.path);
    else
      Serve(c.path, c.bytes);
    std::string row_stamp = "s" + std::to_string(++stamp);
    Answer(StyleRow(row_stamp, "skins/1002/NLogin.jpg"));
    // A failed download must leave no style file, no partial skins, no replacement and no script.
    // It also shows no box.
    EXPECT_EQ(Run(), AgentStyleOutcome::kContinue);
    EXPECT_FALSE(Has("style.dat"));
    EXPECT_FALSE(Has("skins/NLogin.jpg"));
    EXPECT_FALSE(Has("skins/Icon.ico"));
    EXPECT_FALSE(Has(kReplacementName));
    EXPECT_FALSE(Has(kRestartScriptName));
    EXPECT_TRUE(ui.boxes.empty());

    Serve(c.path, original);  // the host serves it again
    // With the file served again and the same stamp, the retry completes the branding.
    EXPECT_EQ(Run(), AgentStyleOutcome::kRestarting);
    EXPECT_EQ(Read("style.dat"), ExpectedStyleFile(row_stamp, "skins/1002/NLogin.jpg"));
    EXPECT_TRUE(CachedBrandingWhole(dir));
  }
}

// After a complete branding under s1, a new stamp s2 whose skin is missing must leave the s1 style
// file and files as they were.
TEST_F(AgentStyleStep, AFailedDownloadKeepsThePreviousBranding) {
  Answer(StyleRow("s1", "skins/1002/NLogin.jpg"));
  ASSERT_EQ(Run(), AgentStyleOutcome::kRestarting);
  const std::string before = Read("style.dat");
  Unserve("/skins/1002/skins.skn");
  Answer(StyleRow("s2", "skins/1002/NLogin.jpg"));
  EXPECT_EQ(Run(), AgentStyleOutcome::kContinue);
  EXPECT_EQ(Read("style.dat"), before);
  EXPECT_TRUE(CachedBrandingWhole(dir));
}

}  // namespace
}  // namespace seo5
