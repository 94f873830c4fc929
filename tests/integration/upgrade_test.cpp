// The upgrade check against a real local update host: nothing happens without a newer
// version signed with the publisher's key, a declined offer downloads nothing, an
// accepted one streams the new executable to disk beside the old one and asks for the
// restart, and every broken download (or one that is no program for this machine) leaves
// the program as it was and tells the user.
#include "app/upgrade.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "minisign_signer.h"
#include "platform/log.h"
#include "recording_ui.h"
#include "service/sha256.h"
#include "test_server.h"
#include "text/gbk.h"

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

class RecordingProgress : public UpgradeProgressView {
 public:
  void Open(uint64_t total, std::function<void()> cancel) override {
    ++opens;
    this->total = total;
    this->cancel = std::move(cancel);
    if (cancel_at_once) this->cancel();
  }
  void SetReceived(uint64_t received) override { this->received.push_back(received); }
  void Close() override { ++closes; }

  int opens = 0, closes = 0;
  uint64_t total = 0;
  std::vector<uint64_t> received;
  std::function<void()> cancel;
  bool cancel_at_once = false;
};

// A real program of this machine that, run, writes "5.19" into "ran" beside itself.
std::string NewProgram() { return ReadFile(SEO5_MARKER_PROGRAM) + "SEO5-MARK:5.19\n"; }

std::string TestPublicKey() {
  std::ifstream in(sandbox::SandboxKeyDir() + "/update.pub");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RW", 0) == 0) return line;
  return "";
}

std::string Sign(const std::string& text, const char* key = "update") {
  return sandbox::MinisignSign(sandbox::SandboxKeyDir() + "/" + key + ".key", text, "test offer");
}

std::string InfoFor(const std::string& version, const std::string& exe) {
  return "version=" + version + "\r\nsize=" + std::to_string(exe.size()) +
         "\r\nsha256=" + sha256::Hex(sha256::Compute(exe)) + "\r\nnotes=" + Gbk("修正了排名查询") +
         "\r\nnotes=second line\r\n";
}

class Upgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test of another suite run in the same process may have left a swap set up.
    SetExeSwap(ExeSwap::kNone);
    std::string dir = (fs::temp_directory_path() / "seo5 upgrade $x-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    exe_ = dir_ + "/seo5";
    std::ofstream(exe_) << "#!/bin/sh\necho 5.18 >> \"$(dirname \"$0\")/ran\"\n";
    fs::permissions(exe_, fs::perms::owner_all);
    exe_bytes_ = NewProgram();
    Offer(InfoFor("5.19", exe_bytes_));
    server_.server().Get("/5/up.txt", [this](const httplib::Request&, httplib::Response& res) {
      ++info_requests_;
      res.set_content(info_, "text/plain");
    });
    server_.server().Get("/5/up.txt.minisig",
                         [this](const httplib::Request&, httplib::Response& res) {
                           if (signature_.empty()) res.status = 404;
                           else res.set_content(signature_, "text/plain");
                         });
    server_.server().Get("/5/up.exe", [this](const httplib::Request& req, httplib::Response& res) {
      ++exe_requests_;
      serve_exe_(req, res);
    });
    serve_exe_ = [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(exe_bytes_, "application/octet-stream");
    };
    server_.Start();
  }
  // Serves `info` signed with the test key.
  void Offer(const std::string& info) {
    info_ = info;
    signature_ = Sign(info);
  }
  void TearDown() override {
    SetExeSwap(ExeSwap::kNone);
    // A stalled provider waits for this; it must outlive the test body, since the server
    // thread may still be inside the provider when the body returns.
    release_ = true;
    server_.Stop();
    fs::remove_all(dir_);
  }

  // Runs one check to its end (bounded), answering the question with `yes`.
  void RunCheck(bool yes) {
    ui_.answer_yes = yes;
    upgrader_ = std::make_unique<Upgrader>(ui_, progress_, restart_, exe_, "5.18");
    upgrader_->SetUpdateHost(server_.HostPort());
    upgrader_->SetPublicKey(TestPublicKey());
    upgrader_->SetHttpClientFactory([] {
      auto client = NewHttpClient();
      client->SetLimits({2000ms, 5000ms, 1000ms, 10});
      return client;
    });
    upgrader_->Start();
    auto end = std::chrono::steady_clock::now() + 30s;
    ui_.PumpUntil([&] { return !upgrader_->busy() || std::chrono::steady_clock::now() > end; });
    ASSERT_FALSE(upgrader_->busy());
  }

  void ExpectLeftAsItWas() {
    EXPECT_EQ(ReadFile(exe_), "#!/bin/sh\necho 5.18 >> \"$(dirname \"$0\")/ran\"\n");
    // Nothing else in the folder: no copy, no script, no half-written download.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"seo5"});
    EXPECT_FALSE(restart_.pending());
    EXPECT_EQ(CurrentExeSwap(), ExeSwap::kNone);
  }
  void ExpectToldOnce() {
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
    EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
  }

  std::string dir_, exe_, exe_bytes_, info_, signature_;
  std::atomic<int> info_requests_{0};
  std::function<void(const httplib::Request&, httplib::Response&)> serve_exe_;
  std::atomic<int> exe_requests_{0};
  std::atomic<bool> release_{false};
  testing::TestServer server_;
  testing::RecordingUi ui_;
  RecordingProgress progress_;
  RestartRequest restart_;
  std::unique_ptr<Upgrader> upgrader_;
};

// Runs `body` with the diagnostic log going to a file; what it logged.
std::string LoggedBy(const std::function<void()>& body) {
  std::FILE* file = std::tmpfile();
  SetLogStream(file);
  body();
  SetLogStream(nullptr);
  std::string logged;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) logged += static_cast<char>(c);
  std::fclose(file);
  return logged;
}

// Signed but not newer: never asked, and the log says why it was passed over.
TEST_F(Upgrade, NoNewerVersionDoesNothing) {
  struct Case {
    const char* version;
    const char* logged;
  } cases[] = {
      {"5.18", "seo5: upgrade: the offered version 5.18 is the one running"},
      {"5.17", "seo5: upgrade: the offered version 5.17 is not newer than 5.18"},
      {"5.9", "seo5: upgrade: the offered version 5.9 is not newer than 5.18"},
      {"4.99", "seo5: upgrade: the offered version 4.99 is not newer than 5.18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Offer(InfoFor(c.version, exe_bytes_));  // signed: an older version is still not taken
    std::string logged = LoggedBy([&] { RunCheck(true); });
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_EQ(exe_requests_, 0);
    ExpectLeftAsItWas();
  }
}

TEST_F(Upgrade, AnInformationFileThatDoesNotParseIsIgnored) {
  std::string sum = sha256::Hex(sha256::Compute(exe_bytes_));
  const std::vector<std::string> bad_files = {
                          "", "<html>not found</html>",
                          "version=5.19\nsize=10\n",                       // no checksum
                          "version=5.19\nsha256=" + sum + "\n",            // no size
                          "version=5.x\nsize=10\nsha256=" + sum + "\n",    // bad version
                          "version=5.19\nsize=-1\nsha256=" + sum + "\n",   // bad size
                          "version=5.19\nsize=0\nsha256=" + sum + "\n",    // empty program
                          "version=5.19\nsize=10\nsha256=" + sum.substr(1) + "\n",
                          "version=5.19\nsize=999999999999\nsha256=" + sum + "\n"};
  for (const std::string& bad : bad_files) {
    Offer(bad);
    RunCheck(true);
    EXPECT_TRUE(ui_.questions.empty()) << bad;
    EXPECT_TRUE(ui_.boxes.empty()) << bad;
    ExpectLeftAsItWas();
  }
  EXPECT_EQ(exe_requests_, 0);
}

TEST_F(Upgrade, AnUnreachableHostIsSilent) {
  server_.Stop();
  RunCheck(true);
  EXPECT_TRUE(ui_.questions.empty());
  EXPECT_TRUE(ui_.boxes.empty());
  ExpectLeftAsItWas();
}

TEST_F(Upgrade, ADeclinedOfferDownloadsNothing) {
  RunCheck(false);
  ASSERT_EQ(ui_.questions.size(), 1u);
  EXPECT_NE(ui_.questions[0].text.find("5.19"), std::string::npos);
  EXPECT_NE(ui_.questions[0].text.find(Gbk("修正了排名查询") + "\nsecond line"), std::string::npos);
  EXPECT_EQ(exe_requests_, 0);
  EXPECT_EQ(progress_.opens, 0);
  EXPECT_TRUE(ui_.boxes.empty());
  ExpectLeftAsItWas();
}

TEST_F(Upgrade, AnAcceptedOfferIsInstalledThroughTheRestart) {
  exe_bytes_ = NewProgram() + std::string(300000, '#');  // big enough for several steps
  exe_bytes_ += "SEO5-MARK:5.19\n";
  Offer(InfoFor("5.19", exe_bytes_));
  RunCheck(true);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(progress_.opens, 1);
  EXPECT_GE(progress_.closes, 1);
  EXPECT_EQ(progress_.total, exe_bytes_.size());
  ASSERT_FALSE(progress_.received.empty());
  EXPECT_EQ(progress_.received.back(), exe_bytes_.size());
  EXPECT_TRUE(std::is_sorted(progress_.received.begin(), progress_.received.end()));
  // The old program is untouched until it has ended; the new one waits beside it.
  EXPECT_EQ(ReadFile(exe_).substr(0, 20), "#!/bin/sh\necho 5.18 ");
  const std::string copy = UpgradePathFor(exe_);
  EXPECT_EQ(ReadFile(copy), exe_bytes_);
  EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_FALSE(fs::exists(dir_ + "/temp.tmp")) << "the branding's file is not the upgrade's";
  EXPECT_TRUE(restart_.pending());
  EXPECT_EQ(CurrentExeSwap(), ExeSwap::kUpgradeReady);
  std::string script = dir_ + "/$$Delme$$.bat";
  EXPECT_EQ(ReadFile(script), RestartScriptText(exe_, copy, getpid()));

  // The script, once this process (here: one that has already ended) is gone, puts the
  // new version in place and starts it.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  std::ofstream(script, std::ios::binary) << RestartScriptText(exe_, copy, ended);
  ASSERT_EQ(system(("/bin/sh " + ShellQuote(script)).c_str()), 0);
  auto end = std::chrono::steady_clock::now() + 20s;
  while (ReadFile(dir_ + "/ran") != "5.19\n" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ReadFile(dir_ + "/ran"), "5.19\n");
  EXPECT_EQ(ReadFile(exe_), exe_bytes_);
}

TEST_F(Upgrade, BrokenDownloadsLeaveTheProgramAndTellTheUser) {
  struct Case {
    const char* name;
    std::function<void(const httplib::Request&, httplib::Response&)> serve;
  };
  std::string good = exe_bytes_;
  const std::vector<Case> cases = {
      {"not found", [](const httplib::Request&, httplib::Response& res) { res.status = 404; }},
      {"cut short",
       [good](const httplib::Request&, httplib::Response& res) {
         // Announces the whole length, sends half and closes.
         res.set_content_provider(good.size(), "application/octet-stream",
                                  [good](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;
                                    sink.write(good.data(), good.size() / 2);
                                    return true;
                                  });
       }},
      {"shorter than announced",
       [good](const httplib::Request&, httplib::Response& res) {
         res.set_content(good.substr(0, good.size() - 1), "application/octet-stream");
       }},
      {"longer than announced",
       [good](const httplib::Request&, httplib::Response& res) {
         res.set_content(good + "x", "application/octet-stream");
       }},
      {"checksum does not match",
       [good](const httplib::Request&, httplib::Response& res) {
         std::string changed = good;
         changed[changed.size() / 2] ^= 1;
         res.set_content(changed, "application/octet-stream");
       }},
  };
  for (const Case& c : cases) {
    serve_exe_ = c.serve;
    ui_.boxes.clear();
    RunCheck(true);
    SCOPED_TRACE(c.name);
    ExpectToldOnce();
    EXPECT_GE(progress_.closes, 1);
    ExpectLeftAsItWas();
  }
}

// A host that sends without end (no length announced) is cut off once the download holds
// more than the signed size: neither the disk nor the line is filled before the checksum
// can tell.
TEST_F(Upgrade, ADownloadThatDoesNotEndIsCutOffPastTheSignedSize) {
  constexpr size_t kCap = 64 << 20;  // where the host gives up on its own
  // Shared: the server's thread may still be in the provider when the test body ends.
  auto sent = std::make_shared<std::atomic<size_t>>(0);
  serve_exe_ = [this, sent](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [this, sent](size_t offset, httplib::DataSink& sink) {
          if (offset >= kCap || release_) {
            sink.done();
            return true;
          }
          std::string piece = offset == 0 ? exe_bytes_ : std::string(256 << 10, '#');
          if (!sink.write(piece.data(), piece.size())) return false;
          *sent += piece.size();
          return true;
        });
  };
  RunCheck(true);
  ExpectToldOnce();
  EXPECT_EQ(ui_.boxes[0].text, Gbk("下载的新版本不完整或已损坏，程序未升级。"));
  ExpectLeftAsItWas();
  // What the sockets' buffers held when the client hung up, and no more.
  EXPECT_LT(sent->load(), exe_bytes_.size() + (24u << 20));
}

TEST_F(Upgrade, ACancelledDownloadTellsNothingAndLeavesTheProgram) {
  progress_.cancel_at_once = true;
  serve_exe_ = [this](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(300ms);
    res.set_content(exe_bytes_, "application/octet-stream");
  };
  RunCheck(true);
  EXPECT_TRUE(ui_.boxes.empty());
  ExpectLeftAsItWas();
}

TEST_F(Upgrade, StoppingEndsAStalledDownloadAtOnce) {
  serve_exe_ = [this](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(exe_bytes_.size(), "application/octet-stream",
                             [this](size_t, size_t, httplib::DataSink&) {
                               while (!release_) std::this_thread::sleep_for(10ms);
                               return false;
                             });
  };
  ui_.answer_yes = true;
  Upgrader upgrader(ui_, progress_, restart_, exe_, "5.18");
  upgrader.SetUpdateHost(server_.HostPort());
  upgrader.SetPublicKey(TestPublicKey());
  upgrader.Start();
  auto end = std::chrono::steady_clock::now() + 20s;
  ui_.PumpUntil([&] { return exe_requests_ > 0 || std::chrono::steady_clock::now() > end; });
  ASSERT_GT(exe_requests_, 0);
  auto before = std::chrono::steady_clock::now();
  upgrader.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  release_ = true;
  EXPECT_TRUE(ui_.boxes.empty());
  ExpectLeftAsItWas();
}

// Whoever can change up.txt on the way can name any program: only the publisher's
// signature lets the offer be read at all.
TEST_F(Upgrade, AnOfferWithoutThePublishersSignatureIsNeverAsked) {
  const std::string genuine = InfoFor("5.19", exe_bytes_);
  struct Case {
    const char* name;
    std::string info, signature;
  };
  const std::string good = Sign(genuine);
  const Case cases[] = {
      {"no signature", genuine, ""},
      {"empty signature", genuine, "\n"},
      {"huge signature", genuine, good + std::string(100000, 'x')},
      {"another key", genuine, Sign(genuine, "other")},
      {"changed after signing", genuine + "notes=\r\n", good},
      {"signature of another offer", InfoFor("5.20", exe_bytes_), good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info_ = c.info;
    signature_ = c.signature;
    info_requests_ = 0;
    RunCheck(true);
    EXPECT_EQ(info_requests_, 1);
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_TRUE(ui_.boxes.empty());
    ExpectLeftAsItWas();
  }
  EXPECT_EQ(exe_requests_, 0);
  // The same offer, signed: asked.
  Offer(genuine);
  RunCheck(false);
  EXPECT_EQ(ui_.questions.size(), 1u);
}

TEST_F(Upgrade, ADownloadThatIsNoProgramForThisMachineIsNotInstalled) {
  std::string elf = NewProgram();
  std::string foreign = elf;
  foreign[18] ^= 0x7f;  // e_machine: another processor
  std::string library = elf;
  library[16] = 1;  // e_type: a relocatable object, not a program
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a shell script", "#!/bin/sh\necho 5.19 >> \"$(dirname \"$0\")/ran\"\n"},
      {"random bytes", std::string("\x13\x9a\xff\x00\x42", 5) + std::string(4000, '\xc3')},
      {"a program for another processor", foreign},
      {"an object file", library},
      {"a shared library", ReadFile(SEO5_TEST_LIBRARY)},
      {"a header cut before the machine", elf.substr(0, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exe_bytes_ = c.bytes;
    Offer(InfoFor("5.19", exe_bytes_));  // size and checksum match, signed
    ui_.boxes.clear();
    RunCheck(true);
    ExpectToldOnce();
    EXPECT_EQ(ui_.boxes[0].text, Gbk("下载的新版本不是本机可以运行的程序，程序未升级。"));
    ExpectLeftAsItWas();
  }
}

// The download goes to disk as it comes: half of it is on disk (in a hidden file of the
// folder) while the other half has not been sent yet.
TEST_F(Upgrade, TheDownloadIsStreamedToDiskAsItArrives) {
  exe_bytes_ = NewProgram() + std::string(4 << 20, '#') + "SEO5-MARK:5.19\n";
  Offer(InfoFor("5.19", exe_bytes_));
  const size_t half = exe_bytes_.size() / 2;
  std::atomic<uint64_t> on_disk_before_second_half{0};
  serve_exe_ = [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        exe_bytes_.size(), "application/octet-stream",
        [&, half](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset == 0) return sink.write(exe_bytes_.data(), half);
          auto end = std::chrono::steady_clock::now() + 20s;
          while (on_disk_before_second_half == 0 && std::chrono::steady_clock::now() < end) {
            for (const auto& entry : fs::directory_iterator(dir_))
              if (entry.path().filename().string().rfind(".upgrade.tmp", 0) == 0 &&
                  entry.file_size() >= half)
                on_disk_before_second_half = entry.file_size();
            std::this_thread::sleep_for(10ms);
          }
          return sink.write(exe_bytes_.data() + offset, exe_bytes_.size() - offset);
        });
  };
  RunCheck(true);
  EXPECT_GE(on_disk_before_second_half, half);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(ReadFile(UpgradePathFor(exe_)), exe_bytes_);
  EXPECT_TRUE(restart_.pending());
}

// Only one restart can follow: an offer that comes after the branding has set up its
// restart waits for the next start.
TEST_F(Upgrade, AnOfferWaitsWhileTheBrandingsRestartIsSetUp) {
  SetExeSwap(ExeSwap::kBrandingReady);
  RunCheck(true);
  EXPECT_TRUE(ui_.questions.empty());
  EXPECT_EQ(exe_requests_, 0);
  EXPECT_FALSE(fs::exists(UpgradePathFor(exe_)));
}

TEST(UpgradeInfo, VersionsCompareByNumber) {
  struct Case {
    const char* offered;
    const char* current;
    bool newer;
  } cases[] = {
      {"5.19", "5.18", true},  {"5.18", "5.18", false},  {"5.18.1", "5.18", true},
      {"5.18.0", "5.18", false}, {"5.2", "5.18", false}, {"6", "5.18", true},
      {"10.0", "9.99", true},  {"5.18a", "5.18", false}, {"", "5.18", false},
      {"5..19", "5.18", false}, {"5.19", "", false},     {"99999999999.0", "5.18", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNewerVersion(c.offered, c.current), c.newer) << c.offered << " vs " << c.current;
}

TEST(UpgradeInfo, ParsesKeysInAnyOrderAndIgnoresUnknownOnes) {
  std::string sum(64, 'A');
  auto info = ParseUpgradeInfo("# comment\nnotes=a\nsha256=" + sum +
                               "\nfuture=1\nsize=12\nversion=5.20\nnotes=b=c");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->version, "5.20");
  EXPECT_EQ(info->size, 12u);
  EXPECT_EQ(info->sha256, std::string(64, 'a'));
  EXPECT_EQ(info->notes, "a\nb=c");
}

}  // namespace
}  // namespace seo5
