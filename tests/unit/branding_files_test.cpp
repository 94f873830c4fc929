// The two local files byte for byte against fixtures sealed by OpenSSL
// (tests/fixtures/branding/make_fixtures.py), the readers' failure table, and the
// branding that the style reader publishes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/branding.h"
#include "app/branding_feed.h"
#include "app/local_files.h"
#include "config/config.h"
#include "platform/files.h"
#include "service/cipher.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

// Reads a fixture from SEO5_SOURCE_DIR's tests/fixtures/branding folder, or from below the working
// directory when the variable is unset. Reads are capped at 1 << 20 bytes. A missing file throws,
// so the test fails loudly instead of comparing against empty bytes.
std::string Fixture(const std::string& name) {
  const char* root = std::getenv("SEO5_SOURCE_DIR");
  std::string dir = std::string(root ? root : ".") + "/tests/fixtures/branding/";
  std::optional<std::string> bytes = files::ReadFile(dir + name, 1 << 20);
  if (!bytes) throw std::runtime_error("missing fixture " + name);
  return *bytes;
}

// The agent style row of the fixture, as "GetAgentStyle_SoftV5" gives it.
StringGrid FixtureRow() {
  // The eleven columns of one style row, in the order StyleFileFields reads them. Each is
  // GBK-encoded into row index 1 of an 11-by-2 grid, and row index 0 is left empty.
  const char* row[] = {"1", "skins/1001/NLogin.jpg", "20261201", "示范代理",
                       "百度排名优化助手 V5", "www.example.com", "客服QQ：800000001", "1001",
                       "skins/1001/Icon.ico", "欢迎使用百度排名优化助手！演示账号仅供体验。",
                       "skins/1001/skins.skn"};
  StringGrid grid(11, 2);
  for (int col = 0; col < 11; ++col) grid.SetCell(col, 1, Gbk(row[col]));
  return grid;
}
// The server prefix that StyleFileFields joins in front of the row's relative skin paths.
constexpr char kServer[] = "http://127.0.0.1:18080/";

class BrandingFiles : public ::testing::Test {
 public:
  // Each test starts with reset config and branding state and its own new temporary folder.
  // mkdtemp replaces the XXXXXX in place, which is why the full path is built first and its buffer
  // is passed.
  BrandingFiles() {
    config::ResetForTesting();
    ResetBrandingForTesting();
    dir = (std::filesystem::temp_directory_path() / "seo5-branding-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  }
  // Resets again and removes the folder, so neither global state nor files carry over into the
  // next test.
  ~BrandingFiles() override {
    config::ResetForTesting();
    ResetBrandingForTesting();
    std::filesystem::remove_all(dir);
  }
  // Creates any missing parent folders, so names such as skins/Icon.ico can be written directly.
  // The bytes are written in binary mode, so line ends are not translated.
  void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // A complete cached style: the fixture file and both pictures.
  void PutStyle() {
    Put("style.dat", Fixture("style.dat"));
    Put("skins/Icon.ico", Fixture("several.ico"));
    Put("skins/NLogin.jpg", Fixture("login.jpg"));
  }
  std::string Read(const std::string& name) { return files::ReadFile(dir + "/" + name, 1 << 20).value_or("<none>"); }
  // The message ApplyCachedStyle fails with; empty when it applies.
  std::string ApplyError() {
    try {
      ApplyCachedStyle(dir, dir + "/style.dat");
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  std::string dir;
};

TEST_F(BrandingFiles, StyleFileIsByteForByteTheSealedFields) {
  std::vector<std::string> fields = StyleFileFields(FixtureRow(), kServer);
  EXPECT_EQ(fields, (std::vector<std::string>{
                        "1001", "20261201", "http://127.0.0.1:18080/skins/1001/NLogin.jpg",
                        Gbk("百度排名优化助手 V5"), "http://www.example.com",
                        Gbk("欢迎使用百度排名优化助手！演示账号仅供体验。"),
                        "http://127.0.0.1:18080/skins/1001/Icon.ico"}));
  EXPECT_EQ(StyleFileBytes(fields), Fixture("style.dat"));
  EXPECT_EQ(StyleFileFieldsOf(Fixture("style.dat")), fields);
}

TEST_F(BrandingFiles, ConfigFileIsTheSameFromATypedPasswordAndFromTheStoredHash) {
  // The last argument says whether the password argument is already the stored hash. Both a typed
  // password and its PasswordHash must produce the identical file.
  SaveLogin(dir, true, Gbk("张三"), Gbk("密码123"), false);
  EXPECT_EQ(Read("config.dat"), Fixture("config.dat"));
  std::string hash = PasswordHash(Gbk("密码123"));
  SaveLogin(dir, true, Gbk("张三"), hash, true);
  EXPECT_EQ(Read("config.dat"), Fixture("config.dat"));
  // Reading back gives the user and the hash, not the typed password.
  std::optional<RememberedLogin> back = ReadRememberedLogin(dir);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user, Gbk("张三"));
  EXPECT_EQ(back->pass_hash, hash);
}

// The password hash is the login credential: the remembered login is the owner's alone,
// also when it replaces a file that others could read. The folder's other files keep
// their modes.
TEST_F(BrandingFiles, TheRememberedLoginIsReadableByItsOwnerOnly) {
  // Both files start readable by all at 0644; only config.dat should drop to 0600 once SaveLogin
  // replaces it.
  files::WriteFileAtomically(dir + "/config.dat", "old", 0644);
  files::WriteFileAtomically(dir + "/notes.txt", "mine", 0644);
  SaveLogin(dir, true, "demo", "pw", false);
  struct stat info;
  ASSERT_EQ(stat((dir + "/config.dat").c_str(), &info), 0);
  // Only the permission bits (07777) are compared, which leaves out the file-type bits of st_mode.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((dir + "/notes.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(BrandingFiles, LoggingInWithoutRememberForgetsTheLoginInAnyLetterCase) {
  // The remembered file is written under an upper-case name, and the reader must still find it.
  Put("CONFIG.DAT", Fixture("config.dat"));
  ASSERT_TRUE(ReadRememberedLogin(dir));
  // Saving without remember deletes the remembered file, whatever the case of its name.
  SaveLogin(dir, false, "demo", "pw", false);
  EXPECT_FALSE(files::FindInFolder(dir, "config.dat"));
  EXPECT_FALSE(ReadRememberedLogin(dir));
  // Remembered again, under the name it had.
  Put("CONFIG.DAT", "x");
  SaveLogin(dir, true, Gbk("张三"), Gbk("密码123"), false);
  EXPECT_EQ(Read("CONFIG.DAT"), Fixture("config.dat"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(BrandingFiles, AUserNameHoldingTheSeparatorIsNotRemembered) {
  Put("config.dat", Fixture("config.dat"));
  // "[*]" separates the file's fields, so a user name that contains it cannot be stored. The save
  // then removes the earlier remembered login instead of keeping it.
  SaveLogin(dir, true, "a[*]b", "pw", false);
  EXPECT_FALSE(ReadRememberedLogin(dir));
  EXPECT_FALSE(files::FindInFolder(dir, "config.dat"));
}

TEST_F(BrandingFiles, AnUnusableConfigFileIsIgnored) {
  // Each case writes a config.dat that ReadRememberedLogin must treat as absent: text that is not
  // hex, hex that opens to non-hex, an envelope with only one field, an empty file, a trailing
  // CRLF, and a file two bytes over the size limit.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not hex", "not hex at all"},
      {"hex under other keys: opens to no hex", std::string(64, 'A')},
      {"one field", EnvelopeEncrypt("demo")},
      {"empty", ""},
      {"a line end after the envelope", Fixture("config.dat") + "\r\n"},
      {"huge", std::string(kMaxConfigFileBytes + 2, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("config.dat", c.bytes);
    EXPECT_FALSE(ReadRememberedLogin(dir));
  }
  // Finally a folder named config.dat takes the file's place, and it too must read as no
  // remembered login.
  std::filesystem::remove(dir + "/config.dat");
  std::filesystem::create_directory(dir + "/config.dat");
  EXPECT_FALSE(ReadRememberedLogin(dir));
}

TEST_F(BrandingFiles, TheCachedStyleFillsTheFieldsAndPublishesTheBranding) {
  PutStyle();
  std::vector<Branding> seen;
  // Subscribing delivers the current value at once, which is why seen[0] is the default Branding.
  BrandingFeed::Subscription sub = Brandings().Subscribe([&](const Branding& b) { seen.push_back(b); });
  EXPECT_EQ(ApplyError(), "");
  config::StyleFields style = config::Style();
  EXPECT_EQ(style.agent_uid, "1001");
  EXPECT_EQ(style.stamp, "20261201");
  EXPECT_EQ(style.title, Gbk("百度排名优化助手 V5"));
  EXPECT_EQ(style.site_url, "http://www.example.com");
  EXPECT_EQ(style.notice, Gbk("欢迎使用百度排名优化助手！演示账号仅供体验。"));
  // The initial value, then title and notice, then the icon, then the picture.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], Branding());
  EXPECT_EQ(seen[1].title, style.title);
  EXPECT_EQ(seen[1].icon, "");
  // Each publish adds one more part, so the icon step still has no login picture and the picture
  // step completes the branding.
  EXPECT_EQ(seen[2].icon, dir + "/skins/Icon.ico");
  EXPECT_EQ(seen[2].login_picture, "");
  EXPECT_EQ(seen[3].login_picture, dir + "/skins/NLogin.jpg");
  EXPECT_EQ(seen[3].notice, style.notice);
}

TEST_F(BrandingFiles, TheSkinFilesAreFoundInAnyLetterCase) {
  // The skin files sit under an upper-case SKINS folder with mixed-case names. They must still be
  // found, and the branding reports their paths as they exist on disk.
  Put("style.dat", Fixture("style.dat"));
  Put("SKINS/icon.ICO", Fixture("one.ico"));
  Put("SKINS/Nlogin.jpg", Fixture("login.jpg"));
  EXPECT_EQ(ApplyError(), "");
  EXPECT_EQ(Brandings().current().icon, dir + "/SKINS/icon.ICO");
  EXPECT_EQ(Brandings().current().login_picture, dir + "/SKINS/Nlogin.jpg");
}

TEST_F(BrandingFiles, AStyleFileOfMoreThan21FieldsFillsThe21Places) {
  PutStyle();
  std::string text;
  // Worked: i = 0..24 joined by "[*]" gives 25 fields. Fields 0..20 fill the 21 places, so
  // agent_uid is "0", icon_url is "6" and more runs from "7" to "20"; fields 21..24 are dropped.
  for (int i = 0; i < 25; ++i) text += (i ? "[*]" : "") + std::to_string(i);
  Put("style.dat", EnvelopeEncrypt(text));
  EXPECT_EQ(ApplyError(), "");
  config::StyleFields style = config::Style();
  EXPECT_EQ(style.agent_uid, "0");
  EXPECT_EQ(style.icon_url, "6");
  EXPECT_EQ(style.more.front(), "7");
  EXPECT_EQ(style.more.back(), "20");
}

TEST_F(BrandingFiles, AStyleThatCannotBeAppliedFailsWithItsMessage) {
  // Each case spoils one part of a complete cached style, then states the expected message prefix
  // and whether the captions were already published. Faults in the style file itself (not hex, a
  // trailing CRLF, foreign keys, too large) fail before any caption is set; icon and picture
  // faults fail after it.
  struct Case {
    const char* what;
    std::function<void(BrandingFiles&)> spoil;
    std::string message;  // the start of the message
    bool title_applied;   // the captions were set before the failure
  } cases[] = {
      {"not hex", [](BrandingFiles& t) { t.Put("style.dat", "zz" + Fixture("style.dat")); },
       kNotHexMessage, false},
      {"a line end after the envelope",
       [](BrandingFiles& t) { t.Put("style.dat", Fixture("style.dat") + "\r\n"); }, kNotHexMessage,
       false},
      {"hex under other keys",
       [](BrandingFiles& t) { t.Put("style.dat", DesEncryptHex(DesEncryptHex("x", "k1"), "k2")); },
       kNotHexMessage, false},
      {"huge", [](BrandingFiles& t) { t.Put("style.dat", std::string(kMaxStyleFileBytes + 1, '0')); },
       Gbk("无法读取文件"), false},
      {"no icon", [](BrandingFiles& t) { std::filesystem::remove(t.dir + "/skins/Icon.ico"); },
       Gbk("无法打开文件"), true},
      {"an icon that is a picture",
       [](BrandingFiles& t) { t.Put("skins/Icon.ico", Fixture("login.jpg")); },
       Gbk("不是有效的图标文件"), true},
      {"an icon whose image lies outside the file",
       [](BrandingFiles& t) { t.Put("skins/Icon.ico", Fixture("one.ico").substr(0, 100)); },
       Gbk("不是有效的图标文件"), true},
      {"no picture", [](BrandingFiles& t) { std::filesystem::remove(t.dir + "/skins/NLogin.jpg"); },
       Gbk("无法打开文件"), true},
      {"a picture that is an icon",
       [](BrandingFiles& t) { t.Put("skins/NLogin.jpg", Fixture("one.ico")); },
       Gbk("不是有效的 JPEG 图片"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // State is reset and the full style rewritten for every case, so one spoiled file cannot carry
    // into the next case.
    config::ResetForTesting();
    ResetBrandingForTesting();
    PutStyle();
    c.spoil(*this);
    std::string error = ApplyError();
    // Only the start of the message is compared; the message is converted from GBK to UTF-8 so a
    // failure prints readably.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << GbkToUtf8(error);
    EXPECT_EQ(Brandings().current().title, c.title_applied ? Gbk("百度排名优化助手 V5") : "");
    // In no case may the login picture have been published, since each failure comes before or at
    // the picture step.
    EXPECT_EQ(Brandings().current().login_picture, "");
  }
}

TEST(BrandingChecks, PicturesAndIconsAreCheckedBeforeUse) {
  EXPECT_TRUE(LooksLikeJpeg(Fixture("login.jpg")));
  EXPECT_FALSE(LooksLikeJpeg(Fixture("one.ico")));
  // Two bytes alone are too short to be accepted as a picture.
  EXPECT_FALSE(LooksLikeJpeg("\xFF\xD8"));
  EXPECT_TRUE(LooksLikeIcon(Fixture("one.ico")));
  EXPECT_TRUE(LooksLikeIcon(Fixture("several.ico")));
  EXPECT_FALSE(LooksLikeIcon(Fixture("login.jpg")));
  // An icon header is 6 bytes plus one 16-byte directory entry, 22 bytes in all, so 21 bytes is
  // one byte short.
  EXPECT_FALSE(LooksLikeIcon(Fixture("one.ico").substr(0, 21)));  // shorter than its header
  std::string no_images = Fixture("one.ico");
  // In the icon header, bytes 4–5 hold the image count and bytes 2–3 the type. Zeroing the count,
  // or setting the type to 2, which marks a cursor, must each be refused.
  no_images[4] = 0;
  EXPECT_FALSE(LooksLikeIcon(no_images));
  std::string cursor = Fixture("one.ico");
  cursor[2] = 2;
  EXPECT_FALSE(LooksLikeIcon(cursor));
}

TEST(BrandingFeedTest, ObserversFollowChangesUntilTheirSubscriptionEnds) {
  ResetBrandingForTesting();
  std::vector<std::string> a, b;
  BrandingFeed feed;
  // Each subscriber is called once, on subscribing, with the current value (an empty title), and
  // then again on every change.
  BrandingFeed::Subscription sa = feed.Subscribe([&](const Branding& x) { a.push_back(x.title); });
  {
    BrandingFeed::Subscription sb = feed.Subscribe([&](const Branding& x) { b.push_back(x.title); });
    feed.Publish({"one", "", "", ""});
    feed.Publish({"one", "", "", ""});  // unchanged: nobody is told
  }
  // sb has gone out of scope, so b does not hear "two".
  feed.Publish({"two", "", "", ""});
  EXPECT_EQ(a, (std::vector<std::string>{"", "one", "two"}));
  EXPECT_EQ(b, (std::vector<std::string>{"", "one"}));
  // An observer that ends another's subscription while being told.
  BrandingFeed::Subscription sd = feed.Subscribe([&](const Branding& x) {
    if (x.title == "three") sa.Reset();
  });
  feed.Publish({"three", "", "", ""});
  EXPECT_EQ(a.back(), "three");  // told first, then ended
  // After the reset, publishing again must not reach a.
  feed.Publish({"four", "", "", ""});
  EXPECT_EQ(a.back(), "three");
}

}  // namespace
}  // namespace seo5
