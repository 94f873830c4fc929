// The restart script, run for real by /bin/sh: it replaces the program only once the old
// one has ended and only with a copy that exists, never waits without end, survives a
// kill at any moment with a whole program in place, and deletes itself. Paths with
// spaces, quotes and "$" are used throughout.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/restart.h"
#include "platform/files.h"
#include "platform/process.h"

namespace seo5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteFile(const std::string& path, const std::string& bytes, bool executable = false) {
  std::ofstream(path, std::ios::binary) << bytes;
  if (executable) fs::permissions(path, fs::perms::owner_all);
}

// A stand-in program: a script that says which version it is in "ran" beside itself.
std::string Program(const std::string& version) {
  return "#!/bin/sh\necho " + version + " >> \"$(dirname \"$0\")/ran\"\n";
}

// Waits (bounded) for `done`; true when it came.
template <typename F>
bool WaitFor(F done, std::chrono::seconds limit = 20s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

pid_t StartSleeper() {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

class RestartScript : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (fs::temp_directory_path() / "seo5-restart-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    base_ = base;
    dir_ = base + "/it's a \"folder\" with $HOME and `x`";
    fs::create_directories(dir_);
    exe_ = dir_ + "/seo5 $PATH";
    copy_ = dir_ + "/temp.tmp";
    script_ = dir_ + "/$$Delme$$.bat";
    WriteFile(exe_, Program("old"), true);
  }
  void TearDown() override {
    if (old_ > 0) {
      kill(old_, SIGKILL);
      waitpid(old_, nullptr, 0);
    }
    fs::remove_all(base_);
  }

  // Runs the script with sh in the foreground, waiting at most `wait` seconds for the
  // old process; returns its exit status.
  int RunScript(int wait) {
    std::string command = "SEO5_RESTART_WAIT=" + std::to_string(wait) + " /bin/sh " +
                          ShellQuote(script_) + " >/dev/null 2>&1";
    return system(command.c_str());
  }
  std::string Ran() { return ReadFile(dir_ + "/ran"); }

  std::string base_, dir_, exe_, copy_, script_;
  pid_t old_ = -1;
};

TEST_F(RestartScript, TextQuotesEveryPath) {
  std::string text = RestartScriptText("/opt/my app/it's $HOME/seo5", "/opt/my app/it's $HOME/temp.tmp", 4242);
  std::string head =
      "#!/bin/sh\n"
      "# Puts the new program in place of the old one once the old one has ended, starts\n"
      "# it, and deletes this script. Written by the program just before it ended.\n"
      "exe='/opt/my app/it'\\''s $HOME/seo5'\n"
      "dir='/opt/my app/it'\\''s $HOME'\n"
      "copy='/opt/my app/it'\\''s $HOME/temp.tmp'\n"
      "script='/opt/my app/it'\\''s $HOME/$$Delme$$.bat'\n"
      "old=4242\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Past the head, no path appears unquoted: every use goes through the variables.
  EXPECT_EQ(text.find("/opt", head.size()), std::string::npos);
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ShortPathOf("/no/such/path/anywhere"), "");
  EXPECT_EQ(ShortPathOf(base_), base_);
}

TEST_F(RestartScript, ReplacesAndStartsOnceTheOldProgramIsKilled) {
  WriteFile(copy_, Program("new"));  // not executable: the script makes it so
  old_ = StartSleeper();
  WriteFile(script_, RestartScriptText(exe_, copy_, old_));
  std::thread killer([&] {
    std::this_thread::sleep_for(1500ms);
    kill(old_, SIGKILL);
    waitpid(old_, nullptr, 0);
    old_ = -1;
  });
  int status = RunScript(60);
  killer.join();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(WaitFor([&] { return Ran() == "new\n"; })) << Ran();
  EXPECT_EQ(ReadFile(exe_), Program("new"));
  EXPECT_FALSE(fs::exists(copy_));
  EXPECT_FALSE(fs::exists(script_));
}

TEST_F(RestartScript, AnEndedButUnreapedProgramCountsAsEnded) {
  WriteFile(copy_, Program("new"));
  old_ = fork();
  if (old_ == 0) _exit(0);  // a zombie until we reap it below
  std::this_thread::sleep_for(200ms);
  WriteFile(script_, RestartScriptText(exe_, copy_, old_));
  EXPECT_EQ(WEXITSTATUS(RunScript(30)), 0);
  EXPECT_TRUE(WaitFor([&] { return Ran() == "new\n"; })) << Ran();
}

TEST_F(RestartScript, WithoutACopyTheProgramStaysAndStartsAgain) {
  WriteFile(script_, RestartScriptText(exe_, copy_, 0x7ffffffe));  // no such process
  EXPECT_EQ(WEXITSTATUS(RunScript(30)), 0);
  EXPECT_TRUE(WaitFor([&] { return Ran() == "old\n"; })) << Ran();
  EXPECT_EQ(ReadFile(exe_), Program("old"));
  EXPECT_FALSE(fs::exists(script_));
}

TEST_F(RestartScript, AnOldProgramThatNeverEndsEndsTheWaitAndChangesNothing) {
  WriteFile(copy_, Program("new"));
  // Written for this very test process, which does not end.
  ASSERT_TRUE(RestartWithReplacement(exe_, copy_));
  ASSERT_TRUE(fs::exists(script_));
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(WEXITSTATUS(RunScript(2)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(ReadFile(exe_), Program("old"));
  EXPECT_EQ(ReadFile(copy_), Program("new"));
  EXPECT_FALSE(fs::exists(script_));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(dir_ + "/ran")) << "a second program was started";
}

TEST_F(RestartScript, AKillAtAnyMomentLeavesAWholeProgram) {
  // The script killed at moments spread over its run: the executable is always the old
  // one or the new one, whole and runnable.
  for (int delay_ms = 0; delay_ms <= 60; delay_ms += 4) {
    WriteFile(exe_, Program("old"), true);
    WriteFile(copy_, Program("new"));
    WriteFile(script_, RestartScriptText(exe_, copy_, 0x7ffffffe));
    pid_t script = fork();
    if (script == 0) {
      execl("/bin/sh", "sh", script_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(script, SIGKILL);
    waitpid(script, nullptr, 0);
    std::string now = ReadFile(exe_);
    ASSERT_TRUE(now == Program("old") || now == Program("new")) << delay_ms << ": " << now;
    fs::remove(dir_ + "/ran");
    ASSERT_EQ(system((ShellQuote(exe_) + " >/dev/null 2>&1").c_str()), 0) << delay_ms;
    ASSERT_TRUE(WaitFor([&] { return !Ran().empty(); }));
    fs::remove(dir_ + "/ran");
    fs::remove(script_);
  }
}

TEST_F(RestartScript, StartedDetachedItRunsAfterTheProgramHasEnded) {
  WriteFile(copy_, Program("new"));
  old_ = StartSleeper();
  WriteFile(script_, RestartScriptText(exe_, copy_, old_));
  ASSERT_TRUE(StartRestartScript(exe_));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ReadFile(exe_), Program("old")) << "replaced while the old program ran";
  kill(old_, SIGKILL);
  waitpid(old_, nullptr, 0);
  old_ = -1;
  EXPECT_TRUE(WaitFor([&] { return Ran() == "new\n"; })) << Ran();
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(script_); }));
}

// The script swaps the copy it was told of: the upgrade's copy leaves the branding's alone.
TEST_F(RestartScript, SwapsTheCopyItIsToldOf) {
  WriteFile(copy_, Program("branded"));
  std::string upgrade = UpgradePathFor(exe_);
  WriteFile(upgrade, Program("upgrade"));
  WriteFile(script_, RestartScriptText(exe_, upgrade, 0x7ffffffe));
  EXPECT_EQ(WEXITSTATUS(RunScript(30)), 0);
  EXPECT_TRUE(WaitFor([&] { return Ran() == "upgrade\n"; })) << Ran();
  EXPECT_EQ(ReadFile(copy_), Program("branded"));
  EXPECT_FALSE(fs::exists(upgrade));
}

// The next start after a restart cut off before its swap: the script killed -9 while it
// waited, nothing running, the copy and the script left behind.
TEST_F(RestartScript, TheNextStartFinishesASwapCutOffByAKill) {
  for (bool upgrade : {false, true}) {
    SCOPED_TRACE(upgrade ? "upgrade.tmp" : "temp.tmp");
    std::string copy = upgrade ? UpgradePathFor(exe_) : copy_;
    WriteFile(exe_, Program("old"), true);
    WriteFile(copy, Program("new"));
    old_ = StartSleeper();
    WriteFile(script_, RestartScriptText(exe_, copy, old_));
    pid_t script = fork();
    if (script == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "/bin/sh", script_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(script, script);
    auto script_running = [&] { return process::IsRunning({"/bin/sh", script_}); };
    // While the script waits, or the old program runs, the start leaves it all alone.
    ASSERT_TRUE(WaitFor(script_running));
    EXPECT_FALSE(FinishInterruptedRestart(exe_));
    // The kill takes the script's children too. A child the shell has forked (for its
    // "sed" or "sleep") runs under the script's own command line until it execs, and may
    // still do so a moment after the kill: until it has gone, the start rightly takes the
    // script for running. (Killing the script alone left such a child behind, and on a
    // loaded machine the start below sometimes still saw it.)
    kill(-script, SIGKILL);
    waitpid(script, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return !script_running(); }));
    EXPECT_FALSE(FinishInterruptedRestart(exe_));
    EXPECT_EQ(ReadFile(exe_), Program("old"));
    kill(old_, SIGKILL);
    waitpid(old_, nullptr, 0);
    old_ = -1;
    ASSERT_TRUE(fs::exists(copy) && fs::exists(script_));

    EXPECT_TRUE(FinishInterruptedRestart(exe_));
    EXPECT_EQ(ReadFile(exe_), Program("new"));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(script_));
    EXPECT_TRUE((fs::status(exe_).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_FALSE(FinishInterruptedRestart(exe_)) << "a second start finds nothing to do";
  }
}

TEST_F(RestartScript, LeftoversWithoutAWholeRestartAreCleanedUp) {
  struct Case {
    const char* name;
    bool copy, upgrade, script;
  } cases[] = {
      {"a copy without its script: the restart was never set up", true, false, false},
      {"an upgrade without its script", false, true, false},
      {"a script whose copy is gone: it had done its work", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(exe_, Program("old"), true);
    if (c.copy) WriteFile(copy_, Program("new"));
    if (c.upgrade) WriteFile(UpgradePathFor(exe_), Program("new"));
    if (c.script) WriteFile(script_, RestartScriptText(exe_, copy_, 0x7ffffffe));
    EXPECT_FALSE(FinishInterruptedRestart(exe_));
    EXPECT_EQ(ReadFile(exe_), Program("old"));
    EXPECT_FALSE(fs::exists(copy_));
    EXPECT_FALSE(fs::exists(UpgradePathFor(exe_)));
    EXPECT_FALSE(fs::exists(script_));
  }
}

// A download killed half-way (kill -9, a power cut) leaves its hidden temporary file beside
// the program; the next start removes it, and only it.
TEST_F(RestartScript, TheNextStartRemovesTheFileOfAKilledDownload) {
  pid_t download = fork();
  ASSERT_GE(download, 0);
  if (download == 0) {
    // The upgrade's writer with a first piece on disk and the rest not yet come.
    files::WriteFileStreamed(UpgradePathFor(exe_), 0755, [](const files::AppendToFile& append) {
      append(std::string(1 << 20, '\x7f'));
      pause();
      return true;
    });
    _exit(0);
  }
  auto leftovers = [&] {
    std::vector<std::string> found;
    for (const std::string& name : files::NamesInFolder(dir_))
      if (name.rfind(".upgrade.tmp.", 0) == 0) found.push_back(name);
    return found;
  };
  EXPECT_TRUE(WaitFor([&] { return !leftovers().empty(); }));
  kill(download, SIGKILL);
  waitpid(download, nullptr, 0);
  ASSERT_EQ(leftovers().size(), 1u);
  // Files of the user that merely look alike stay.
  WriteFile(dir_ + "/.upgrade.tmp.notes.txt", "mine");
  WriteFile(dir_ + "/upgrade.tmp.AbC123", "mine");

  EXPECT_FALSE(FinishInterruptedRestart(exe_));
  EXPECT_TRUE(leftovers() == std::vector<std::string>{".upgrade.tmp.notes.txt"});
  EXPECT_TRUE(fs::exists(dir_ + "/upgrade.tmp.AbC123"));
  EXPECT_EQ(ReadFile(exe_), Program("old"));
}

TEST(StartDetached, StartsInTheFolderAtTheAskedPriorityAndReportsFailures) {
  std::string dir = (fs::temp_directory_path() / "seo5-detached-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  ASSERT_TRUE(process::StartDetached(
      {"/bin/sh", "-c", "nice > out.tmp; pwd >> out.tmp; mv out.tmp out"}, dir,
      process::Priority::kLow));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir + "/out"); }));
  std::string out = ReadFile(dir + "/out");
  EXPECT_EQ(out, "19\n" + fs::canonical(dir).string() + "\n");
  EXPECT_FALSE(process::StartDetached({dir + "/no-such-program"}, dir, process::Priority::kNormal));
  EXPECT_FALSE(process::StartDetached({"/bin/true"}, dir + "/no-such-folder",
                                      process::Priority::kNormal));
  EXPECT_FALSE(process::StartDetached({}, dir, process::Priority::kNormal));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace seo5
