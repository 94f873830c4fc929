// The Windows form of platform/files.h: UTF-8 paths with spaces and Chinese names reach
// the system as UTF-16, files are replaced whole and leave no temporary file behind, and a
// user-only mode becomes an access list of the current user alone.
#include <windows.h>
#include <aclapi.h>

#undef ReplaceFile

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace seo5 {
namespace {

namespace fs = std::filesystem;

// generic_u8string gives forward slashes, and its char8_t bytes are copied unchanged into a
// std::string, because the files API takes UTF-8 in plain chars; so C:\Temp\x comes back as
// C:/Temp/x.
std::string Utf8Path(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder whose name has a space and Chinese characters, removed at the end.
class WindowsFiles : public ::testing::Test {
 protected:
  // The folder's name joins a fixed prefix with the test's name, so each test gets its own;
  // remove_all first clears anything a crashed earlier run left, so create_directories must report
  // that it made the folder.
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              fs::path(u8"seo5 文件 " + std::u8string(test->name(), test->name() + std::strlen(test->name())));
    fs::remove_all(folder_);
    ASSERT_TRUE(fs::create_directories(folder_));
  }
  // The error_code overload keeps a file still held open from throwing out of teardown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string In(const char8_t* name) const { return Utf8Path(folder_ / fs::path(name)); }
  // Lists the folder's entries as UTF-8, so a test can check that nothing besides the target, such
  // as a temporary file, is left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    return names;
  }

  fs::path folder_;
};

TEST_F(WindowsFiles, WritesReadsAndReplacesUnderChineseNames) {
  const std::string path = In(u8"配置 config.dat");
  ASSERT_TRUE(files::WriteFileAtomically(path, "first"));
  // The length 10 is given so the string is not cut at its embedded NUL; with the CRLF it checks a
  // byte-exact round trip with no newline translation.
  ASSERT_TRUE(files::WriteFileAtomically(path, std::string("second\r\n\0x", 10)));
  EXPECT_EQ(files::ReadFile(path, 100), std::string("second\r\n\0x", 10));
  // A limit of 9, one below the 10 stored bytes, yields no value at all rather than a cut string.
  EXPECT_EQ(files::ReadFile(path, 9), std::nullopt) << "over the limit";
  EXPECT_TRUE(files::IsRegularFile(path));
  EXPECT_FALSE(files::IsRegularFile(Utf8Path(folder_)));
  EXPECT_EQ(Names(), std::vector<std::string>{"配置 config.dat"}) << "no temporary file left";
}

TEST_F(WindowsFiles, AFailedFillLeavesTheOldFileAndNoTemporary) {
  const std::string path = In(u8"style.dat");
  ASSERT_TRUE(files::WriteFileAtomically(path, "old"));
  // The fill appends some bytes but then answers false, so the streamed write must fail and the
  // earlier content must stay.
  EXPECT_FALSE(files::WriteFileStreamed(path, 0644, [](const files::AppendToFile& append) {
    return append("new, half") && false;
  }));
  EXPECT_EQ(files::ReadFile(path, 100), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"style.dat"});
  // Writing into a folder that does not exist fails rather than creating the folder.
  EXPECT_FALSE(files::WriteFileAtomically(In(u8"no such folder/x.dat"), "x"));
}

TEST_F(WindowsFiles, ReplaceCopyRemoveAndFind) {
  const std::string from = In(u8"新.tmp");
  const std::string to = In(u8"旧.dat");
  ASSERT_TRUE(files::WriteFileAtomically(from, "new"));
  ASSERT_TRUE(files::WriteFileAtomically(to, "old"));
  // The source is moved onto the target, so afterwards only the target exists.
  ASSERT_TRUE(files::ReplaceFile(from, to));
  EXPECT_EQ(files::ReadFile(to, 100), "new");
  EXPECT_FALSE(files::IsRegularFile(from));

  const std::string copy = In(u8"副本.dat");
  ASSERT_TRUE(files::CopyFileAtomically(to, copy));
  EXPECT_EQ(files::ReadFile(copy, 100), "new");

  // The name is asked with an upper-case extension yet the file is found, and the answer is the
  // path exactly as In built it.
  EXPECT_EQ(files::FindInFolder(Utf8Path(folder_), "副本.DAT"), copy);
  EXPECT_EQ(files::FindInFolder(Utf8Path(folder_), "none.dat"), std::nullopt);

  EXPECT_TRUE(files::RemoveFile(copy));
  EXPECT_TRUE(files::RemoveFile(copy)) << "a file that is not there is removed";
  EXPECT_FALSE(files::IsRegularFile(copy));

  const std::string nested = In(u8"皮肤 skins/一/二");
  EXPECT_TRUE(files::MakeFolder(nested));
  EXPECT_TRUE(fs::is_directory(folder_ / fs::path(u8"皮肤 skins/一/二")));
}

// The access list of `path`: whether it is the file's own (inheriting nothing) and the
// SIDs it admits.
struct AccessList {
  // Set from SE_DACL_PROTECTED, the flag that stops the folder's entries from being inherited.
  bool own = false;
  std::vector<std::vector<BYTE>> admitted;
};

// On any failure the default comes back (not own, nobody admitted), so the test's expectations
// fail instead of reading a null descriptor.
AccessList ReadAccessList(const std::string& utf8_path) {
  AccessList out;
  std::wstring path = fs::path(std::u8string(utf8_path.begin(), utf8_path.end())).wstring();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return out;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  out.own = (control & SE_DACL_PROTECTED) != 0;
  // A null DACL is possible, so the loop checks it before reading AceCount.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    // Only allow entries are collected; deny and other entry types are skipped.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    auto* sid = reinterpret_cast<BYTE*>(&allowed->SidStart);
    out.admitted.emplace_back(sid, sid + GetLengthSid(sid));
  }
  // dacl points into the descriptor, so this one free releases both.
  LocalFree(descriptor);
  return out;
}

// The first GetTokenInformation call only reports the needed size; the second fills the buffer of
// that size.
std::vector<BYTE> CurrentUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  // The SID lies inside buffer, so its bytes are copied out before buffer goes away on return.
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  auto* bytes = static_cast<BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Wine (8.0) keeps no access list of a file: it answers one made from the Unix mode
// bits, whatever was set. Only Windows itself can show the list.
bool UnderWine() {
  // ntdll exports wine_get_version only when running under Wine.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(WindowsFiles, AUserOnlyModeAdmitsTheCurrentUserAlone) {
  const std::string secret = In(u8"密码.dat");
  ASSERT_TRUE(files::WriteFileAtomically(secret, "x", 0600));
  EXPECT_EQ(files::ReadFile(secret, 100), "x");
  // The skip comes after the content check, so writing and reading are still tested under Wine.
  if (UnderWine()) GTEST_SKIP() << "wine keeps no access list of a file (a gap of wine)";
  AccessList list = ReadAccessList(secret);
  EXPECT_TRUE(list.own);
  EXPECT_EQ(list.admitted, std::vector<std::vector<BYTE>>{CurrentUser()});

  // Replacing keeps it so (the new file is made user-only before it holds anything), and
  // a copy of it is user-only too.
  ASSERT_TRUE(files::WriteFileAtomically(secret, "y", 0600));
  EXPECT_TRUE(ReadAccessList(secret).own);
  const std::string copy = In(u8"密码副本.dat");
  ASSERT_TRUE(files::CopyFileAtomically(secret, copy));
  EXPECT_EQ(ReadAccessList(copy).admitted, std::vector<std::vector<BYTE>>{CurrentUser()});

  const std::string plain = In(u8"plain.dat");
  ASSERT_TRUE(files::WriteFileAtomically(plain, "x", 0644));
  // 0644 is not user-only, so the file keeps the inherited list and is not protected.
  EXPECT_FALSE(ReadAccessList(plain).own) << "a shared file inherits the folder's list";
}

// A drive root keeps its backslash, a bare name gives ".", and a UNC path keeps its server and
// share.
TEST(WindowsPaths, FoldersAndJoins) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : std::vector<Case>{{"C:\\seo5\\seo5.exe", "C:\\seo5"},
                                         {"C:\\seo5.exe", "C:\\"},
                                         {"C:/a b/文件.dat", "C:/a b"},
                                         {"\\x.dat", "\\"},
                                         {"x.dat", "."},
                                         {"\\\\server\\share\\x.dat", "\\\\server\\share"}})
    EXPECT_EQ(files::FolderOf(c.path), c.folder) << c.path;
  // A '/' is added unless the folder already ends in a separator; an empty folder gives the name
  // alone.
  EXPECT_EQ(files::JoinPath("C:\\seo5", "a.dat"), "C:\\seo5/a.dat");
  EXPECT_EQ(files::JoinPath("C:\\", "a.dat"), "C:\\a.dat");
  EXPECT_EQ(files::JoinPath("", "a.dat"), "a.dat");

  const std::string exe = files::ExecutablePath();
  ASSERT_GT(exe.size(), 4u);
  EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
  EXPECT_TRUE(files::IsRegularFile(exe));
  // The executable's folder must match what FolderOf derives from its full path.
  EXPECT_EQ(files::ExecutableDir(), files::FolderOf(exe));
}

}  // namespace
}  // namespace seo5
