// The Windows form of platform/process.h: a detached program starts in the given folder
// with its arguments exactly as given (spaces, quotes, backslashes, Chinese), and
// IsRunning finds it by that command line while it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace seo5 {
namespace {

namespace fs = std::filesystem;

// Run by the tests below as a program of its own (SEO5_PROCESS_HELPER set): writes its
// arguments to "arguments.txt" in its working folder, then stays a while so that it can
// be found. In the ordinary run it does nothing.
TEST(WindowsProcessHelper, WritesItsArgumentsAndWaits) {
  const char* wait = std::getenv("SEO5_PROCESS_HELPER");
  if (!wait) GTEST_SKIP() << "only as the helper program of WindowsProcess";
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string text;
  for (int i = 1; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, args[i], -1, arg.data(), size, nullptr, nullptr);
    arg.resize(static_cast<size_t>(size) - 1);
    text += arg + "\n";
  }
  files::WriteFileAtomically("arguments.txt", text);
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(wait)));
}

bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(WindowsProcess, StartsDetachedWithExactArgumentsAndIsFound) {
  const fs::path folder = fs::temp_directory_path() / fs::path(u8"seo5 进程 test");
  fs::remove_all(folder);
  ASSERT_TRUE(fs::create_directories(folder));
  const std::u8string folder_text = folder.u8string();
  const std::string dir(folder_text.begin(), folder_text.end());
  const std::vector<std::string> argv = {
      files::ExecutablePath(), "--gtest_filter=WindowsProcessHelper.*", "two words",
      "quote \"inside\"", "trailing\\", "C:\\path with\\", "关键词", ""};
  SetEnvironmentVariableW(L"SEO5_PROCESS_HELPER", L"30");
  bool started = process::StartDetached(argv, dir, process::Priority::kLow);
  SetEnvironmentVariableW(L"SEO5_PROCESS_HELPER", nullptr);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitForFile(folder / "arguments.txt")) << "the program did not start in " << dir;
  std::string expected;
  for (size_t i = 1; i < argv.size(); ++i) expected += argv[i] + "\n";
  EXPECT_EQ(files::ReadFile(files::JoinPath(dir, "arguments.txt"), 4096), expected);

  EXPECT_TRUE(process::IsRunning(argv));
  std::vector<std::string> other = argv;
  other.back() = "x";
  EXPECT_FALSE(process::IsRunning(other));
  EXPECT_FALSE(process::IsRunning({files::ExecutablePath()})) << "not the caller itself";
}

TEST(WindowsProcess, ReportsWhatCannotStart) {
  EXPECT_FALSE(process::StartDetached({}, ".", process::Priority::kNormal));
  EXPECT_FALSE(process::StartDetached({"C:\\no\\such\\program.exe"}, ".",
                                      process::Priority::kNormal));
  EXPECT_FALSE(process::StartDetached({files::ExecutablePath(), "--gtest_list_tests"},
                                      "C:\\no\\such\\folder", process::Priority::kNormal));
}

}  // namespace
}  // namespace seo5
