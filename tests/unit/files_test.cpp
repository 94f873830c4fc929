// Where local files are looked for: beside the executable, names in any letter case.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <vector>

namespace seo5 {
namespace {

// ExecutablePath must come back absolute and name a regular file, and ExecutableDir must be
// exactly its parent folder.
TEST(Files, ExecutableDirIsTheFolderOfThisTestProgram) {
  std::string exe = files::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(files::IsRegularFile(exe));
  EXPECT_EQ(files::ExecutableDir(), std::filesystem::path(exe).parent_path().string());
  // Independent of the working directory.
  std::string before = std::filesystem::current_path();
  // Moving to the root folder shows that ExecutableDir is not worked out from the current
  // directory; the next line moves back so later tests that use relative paths see the directory
  // they started in.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(files::ExecutableDir(), std::filesystem::path(exe).parent_path().string());
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// A trailing slash on the folder is not doubled: "/a/b/" and "c.dat" give "/a/b/c.dat", not
// "/a/b//c.dat". An empty folder gives the name alone.
TEST(Files, JoinPath) {
  EXPECT_EQ(files::JoinPath("/a/b", "c.dat"), "/a/b/c.dat");
  EXPECT_EQ(files::JoinPath("/a/b/", "c.dat"), "/a/b/c.dat");
  EXPECT_EQ(files::JoinPath("/", "c.dat"), "/c.dat");
  EXPECT_EQ(files::JoinPath("", "c.dat"), "c.dat");
}

// A bare name has the folder ".", and a name directly under the root has "/" rather than an empty
// string.
TEST(Files, FolderOf) {
  EXPECT_EQ(files::FolderOf("/a/b/seo5"), "/a/b");
  EXPECT_EQ(files::FolderOf("/seo5"), "/");
  EXPECT_EQ(files::FolderOf("seo5"), ".");
  EXPECT_EQ(files::FolderOf("b/seo5"), "b");
}

TEST(Files, FindInFolderIgnoresLetterCaseAndPrefersTheExactName) {
  std::string dir = (std::filesystem::temp_directory_path() / "seo5-files-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in dir's own buffer, so afterwards dir holds the name of the
  // folder it created.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::ofstream(dir + "/STYLE.DAT") << "1";
  std::ofstream(dir + "/中文.dat") << "2";
  EXPECT_EQ(files::FindInFolder(dir, "style.dat"), dir + "/STYLE.DAT");
  EXPECT_EQ(files::FindInFolder(dir, "Style.Dat"), dir + "/STYLE.DAT");
  EXPECT_EQ(files::FindInFolder(dir, "中文.dat"), dir + "/中文.dat");
  EXPECT_EQ(files::FindInFolder(dir, "config.dat"), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir, "style.da"), std::nullopt);
  // A name that climbs out of the folder, an empty name and a folder that does not exist are all
  // reported as not found rather than as errors.
  EXPECT_EQ(files::FindInFolder(dir, "../STYLE.DAT"), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir, ""), std::nullopt);
  EXPECT_EQ(files::FindInFolder(dir + "/missing", "style.dat"), std::nullopt);
  // Once a file with exactly the asked-for spelling exists, it wins over the one that only matches
  // when letter case is ignored; each spelling then finds its own file.
  std::ofstream(dir + "/style.dat") << "3";
  EXPECT_EQ(files::FindInFolder(dir, "style.dat"), dir + "/style.dat");
  EXPECT_EQ(files::FindInFolder(dir, "STYLE.DAT"), dir + "/STYLE.DAT");
  EXPECT_FALSE(files::IsRegularFile(dir));
  std::filesystem::remove_all(dir);
}

// A fresh folder for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    path_ = (std::filesystem::temp_directory_path() / "seo5-files-XXXXXX").string();
    // An empty path_ marks a failed mkdtemp: the destructor then removes nothing, and tests check
    // path() before using the folder.
    if (mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Every name in the folder, so that a test sees a temporary file left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    // Sorted, so comparing with an expected list does not depend on the order the directory
    // happens to list its entries in.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned ModeOf(const std::string& path) {
  struct stat info;
  // Masks to the permission, setuid, setgid and sticky bits. A failed stat gives 0, which never
  // equals an expected mode.
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(FilesWrite, WritesTheExactBytesWithTheModeAndLeavesNothingElse) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  // The length 12 is passed explicitly because the bytes contain a NUL; built from the literal
  // alone, the string would stop before "tail".
  const std::string bytes("\xD6\xD0\xCE\xC4[*]\0tail", 12);
  ASSERT_TRUE(files::WriteFileAtomically(dir / "style.dat", bytes));
  EXPECT_EQ(Slurp(dir / "style.dat"), bytes);
  // With no mode argument the file is created as 0644.
  EXPECT_EQ(ModeOf(dir / "style.dat"), 0644u);
  ASSERT_TRUE(files::WriteFileAtomically(dir / "temp.tmp", "x", 0755));
  EXPECT_EQ(ModeOf(dir / "temp.tmp"), 0755u);
  // Only the two target names may remain, so no temporary file used during the write is left in
  // the folder.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"style.dat", "temp.tmp"}));
}

TEST(FilesWrite, ReplacesAnOldFileWholeAndALinkRatherThanItsTarget) {
  TempFolder dir;
  std::ofstream(dir / "config.dat") << std::string(10000, 'o');
  ASSERT_TRUE(files::WriteFileAtomically(dir / "config.dat", "new"));
  // The 10000-byte old content leaves no tail behind the three new bytes, and writing "" leaves an
  // empty regular file.
  EXPECT_EQ(Slurp(dir / "config.dat"), "new");
  ASSERT_TRUE(files::WriteFileAtomically(dir / "config.dat", ""));
  EXPECT_EQ(Slurp(dir / "config.dat"), "");
  EXPECT_TRUE(files::IsRegularFile(dir / "config.dat"));

  std::ofstream(dir / "elsewhere") << "keep";
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.dat");
  // The write replaces the link itself with a regular file; the file the link pointed to keeps
  // "keep".
  ASSERT_TRUE(files::WriteFileAtomically(dir / "link.dat", "mine"));
  EXPECT_EQ(Slurp(dir / "elsewhere"), "keep");
  EXPECT_EQ(Slurp(dir / "link.dat"), "mine");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.dat"));
}

TEST(FilesWrite, AFailureLeavesWhatWasThereAndNoTemporaryFile) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "a folder");
  std::ofstream(dir / "a folder/inside") << "1";
  struct Case {
    std::string path;
  } cases[] = {
      {dir / "missing/style.dat"},  // no such folder
      {dir / "a folder"},           // a folder cannot be replaced by a file
      {dir / "a folder/"},
      {""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(files::WriteFileAtomically(c.path, "new"));
  }
  EXPECT_EQ(Slurp(dir / "a folder/inside"), "1");
  // After all four failures the folder holds only "a folder", so no temporary file survives a
  // failed write.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a folder"}));
}

// A write that fails half-way (here: the disk quota of the process runs out) leaves the
// old content, not the half that was written.
TEST(FilesWrite, AWriteCutShortLeavesTheOldFile) {
  TempFolder dir;
  std::ofstream(dir / "style.dat") << "old content";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write call fail instead of killing
    // the child. The 4096-byte limit is far below the 100000 bytes written, so the write must fail
    // part-way.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool ok = files::WriteFileAtomically(dir / "style.dat", std::string(100000, 'n'));
    // The exit code carries the result to the parent: 0 when the failure was reported, 1 when the
    // write claimed success. _exit skips the test framework's exit handlers in the forked copy.
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short write was reported as done";
  EXPECT_EQ(Slurp(dir / "style.dat"), "old content");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"style.dat"}));
}

// A writer killed at any moment leaves the old file or the new one, whole. Temporary files
// of a killed writer may stay behind; they are hidden and never read.
TEST(FilesWrite, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
  TempFolder dir;
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  ASSERT_TRUE(files::WriteFileAtomically(dir / "style.dat", a));
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop; it alternates between the two 1 MiB contents, starting
      // with b, until it is killed.
      for (int i = 0;; ++i) files::WriteFileAtomically(dir / "style.dat", i % 2 ? a : b);
    }
    // The pause steps through 0, 2, ..., 18 ms (round % 10 times 2 ms), so the kill lands at
    // different stages of a write. Names are not checked because a killed writer may leave
    // temporary files.
    struct timespec pause = {0, (round % 10) * 2000000L};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string now = Slurp(dir / "style.dat");
    ASSERT_TRUE(now == a || now == b) << "torn file of " << now.size() << " bytes, round " << round;
  }
}

TEST(FilesReplace, MovesTheFileWithItsModeInOneStep) {
  TempFolder dir;
  std::ofstream(dir / "seo5") << "old program";
  ASSERT_TRUE(files::WriteFileAtomically(dir / "temp.tmp", "new program", 0755));
  // The file keeps the 0755 it was written with, and temp.tmp is gone afterwards.
  ASSERT_TRUE(files::ReplaceFile(dir / "temp.tmp", dir / "seo5"));
  EXPECT_EQ(Slurp(dir / "seo5"), "new program");
  EXPECT_EQ(ModeOf(dir / "seo5"), 0755u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"seo5"}));

  // Nothing to put in place: the target stays.
  EXPECT_FALSE(files::ReplaceFile(dir / "temp.tmp", dir / "seo5"));
  EXPECT_EQ(Slurp(dir / "seo5"), "new program");
  EXPECT_FALSE(files::ReplaceFile("", dir / "seo5"));
  EXPECT_FALSE(files::ReplaceFile(dir / "seo5", ""));
  EXPECT_EQ(Slurp(dir / "seo5"), "new program");
}

TEST(FilesRead, ReadsWholeFilesUpToTheBound) {
  TempFolder dir;
  const std::string bytes("\0\x01\xFF\xD6\xD0", 5);
  ASSERT_TRUE(files::WriteFileAtomically(dir / "f", bytes));
  // The bound is inclusive: a 5-byte file reads with a bound of 5 and gives nullopt with 4;
  // likewise 200000 against 199999.
  EXPECT_EQ(files::ReadFile(dir / "f", 5), bytes);
  EXPECT_EQ(files::ReadFile(dir / "f", 4), std::nullopt);
  ASSERT_TRUE(files::WriteFileAtomically(dir / "big", std::string(200000, 'x')));
  EXPECT_EQ(files::ReadFile(dir / "big", 200000)->size(), 200000u);
  EXPECT_EQ(files::ReadFile(dir / "big", 199999), std::nullopt);
  ASSERT_TRUE(files::WriteFileAtomically(dir / "empty", ""));
  EXPECT_EQ(files::ReadFile(dir / "empty", 0), "");
  EXPECT_EQ(files::ReadFile(dir / "missing", 100), std::nullopt);
  // A folder reads as nullopt rather than as empty.
  EXPECT_EQ(files::ReadFile(dir.path(), 100), std::nullopt);
}

// A file holding a secret is read only when no other user may read it and neither the
// group nor others may change it; the mode checked is that of the file a link leads to.
TEST(FilesRead, APrivateFileIsReadOnlyWhenOthersMayNotReadOrChangeIt) {
  TempFolder dir;
  struct Case {
    unsigned mode;
    files::PrivateFileState want;
  } cases[] = {
      {0600, files::PrivateFileState::kRead},         {0400, files::PrivateFileState::kRead},
      {0640, files::PrivateFileState::kRead},         {0700, files::PrivateFileState::kRead},
      {0604, files::PrivateFileState::kOpenToOthers}, {0602, files::PrivateFileState::kOpenToOthers},
      {0601, files::PrivateFileState::kOpenToOthers}, {0620, files::PrivateFileState::kOpenToOthers},
      {0660, files::PrivateFileState::kOpenToOthers}, {0644, files::PrivateFileState::kOpenToOthers},
  };
  // From the cases: group read alone (0640) is allowed, but any bit for others, even execute only
  // (0601), or group write (0620) marks the file open. Each round rewrites the file with the
  // round's mode, and any state other than kRead comes with no bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(files::WriteFileAtomically(dir / "pw", "secret\n", c.mode));
    files::PrivateFile file = files::ReadPrivateFile(dir / "pw", 100);
    EXPECT_EQ(file.state, c.want);
    EXPECT_EQ(file.bytes, c.want == files::PrivateFileState::kRead ? "secret\n" : "");
  }
  ASSERT_TRUE(files::WriteFileAtomically(dir / "pw", "secret", 0604));
  std::filesystem::create_symlink(dir / "pw", dir / "link");
  // The link is created while the target is 0604; only the target's mode at read time counts, so
  // making it 0600 allows the read and 0644 refuses it again.
  ASSERT_EQ(chmod((dir / "pw").c_str(), 0600), 0);
  EXPECT_EQ(files::ReadPrivateFile(dir / "link", 100).bytes, "secret");
  ASSERT_EQ(chmod((dir / "pw").c_str(), 0644), 0);
  EXPECT_EQ(files::ReadPrivateFile(dir / "link", 100).state,
            files::PrivateFileState::kOpenToOthers);

  ASSERT_TRUE(files::WriteFileAtomically(dir / "big", std::string(101, 'x'), 0600));
  EXPECT_EQ(files::ReadPrivateFile(dir / "big", 101).bytes, std::string(101, 'x'));
  // The same inclusive size bound as ReadFile applies: 101 bytes read with a bound of 101 and are
  // unreadable with 100.
  EXPECT_EQ(files::ReadPrivateFile(dir / "big", 100).state, files::PrivateFileState::kUnreadable);
  EXPECT_EQ(files::ReadPrivateFile(dir / "missing", 100).state,
            files::PrivateFileState::kUnreadable);
  EXPECT_EQ(files::ReadPrivateFile(dir.path(), 100).state, files::PrivateFileState::kUnreadable);
}

// A FIFO (or a link to one) named where a file is expected is refused at once: an open
// for reading would wait for a writer that never comes, before any window is shown.
TEST(FilesRead, AFifoOrADeviceIsRefusedWithoutWaiting) {
  TempFolder dir;
  const std::string fifo = dir / "proxies.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, dir / "link");
  struct Case {
    const char* name;
    std::function<bool()> refused;
  } cases[] = {
      {"open", [&] { return files::OpenRegularFileForReading(fifo) < 0; }},
      {"read", [&] { return !files::ReadFile(fifo, 100); }},
      {"read a secret",
       [&] {
         return files::ReadPrivateFile(fifo, 100).state == files::PrivateFileState::kUnreadable;
       }},
      {"read through a link", [&] { return !files::ReadFile(dir / "link", 100); }},
      {"copy", [&] { return !files::CopyFileAtomically(fifo, dir / "copy"); }},
      {"replace", [&] { return !files::ReplaceFile(fifo, dir / "copy"); }},
      {"a device", [] { return !files::ReadFile("/dev/zero", 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on its own thread, so a call that blocks on the FIFO shows up as a timeout
    // instead of hanging the whole test.
    std::future<bool> refused = std::async(std::launch::async, c.refused);
    if (refused.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting on the FIFO after 10 s";
      // A writer lets the blocked open return, so the test can end.
      int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    EXPECT_TRUE(refused.get());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "copy"));
}

}  // namespace
}  // namespace seo5
