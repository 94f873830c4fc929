// Where local files are looked for: beside the executable, names in any letter case.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace seo5 {
namespace {

TEST(Files, ExecutableDirIsTheFolderOfThisTestProgram) {
  std::string exe = files::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(files::IsRegularFile(exe));
  EXPECT_EQ(files::ExecutableDir(), std::filesystem::path(exe).parent_path().string());
  // Independent of the working directory.
  std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(files::ExecutableDir(), std::filesystem::path(exe).parent_path().string());
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(Files, JoinPath) {
  EXPECT_EQ(files::JoinPath("/a/b", "c.dat"), "/a/b/c.dat");
  EXPECT_EQ(files::JoinPath("/a/b/", "c.dat"), "/a/b/c.dat");
  EXPECT_EQ(files::JoinPath("/", "c.dat"), "/c.dat");
  EXPECT_EQ(files::JoinPath("", "c.dat"), "c.dat");
}

TEST(Files, FindInFolderIgnoresLetterCaseAndPrefersTheExactName) {
  std::string dir = (std::filesystem::temp_directory_path() / "seo5-files-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::ofstream(dir + "/STYLE.DAT") << "1";
  std::ofstream(dir + "/中文.dat") << "2";
  EXPECT_EQ(files::FindInFolder(dir, "style.dat"), dir + "/STYLE.DAT");
  EXPECT_EQ(files::FindInFolder(dir, "Style.Dat"), dir + "/STYLE.DAT");
  EXPECT_EQ(files::FindInFolder(dir, "中文.dat"), dir + "/中文.dat");
  EXPECT_EQ(files::FindInFolder(dir, "config.dat"), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir, "style.da"), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir, "../STYLE.DAT"), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir, ""), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir + "/missing", "style.dat"), std::nullopt);
  std::ofstream(dir + "/style.dat") << "3";
  EXPECT_EQ(files::FindInFolder(dir, "style.dat"), dir + "/style.dat");
  EXPECT_EQ(files::FindInFolder(dir, "STYLE.DAT"), dir + "/STYLE.DAT");
  EXPECT_FALSE(files::IsRegularFile(dir));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace seo5
