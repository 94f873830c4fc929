// The upgrade check: whether the update host offers a newer version of the program, and
// installing it when the user agrees.
//
// The update host serves three files. "/5/up.txt", the information file, is GBK text of
// "key=value" lines (LF or CR LF; unknown keys are ignored, so later versions can add
// some):
//
//   version=5.19                  the offered version: numbers separated by "."
//   size=4817216                  the byte size of up.exe
//   sha256=9f86d0...              its SHA-256, 64 hex digits
//   notes=修正了……                 one line of the upgrade notes; the key may repeat
//
// "/5/up.txt.minisig" is the publisher's signature of it (update_signature.h), and
// "/5/up.exe" the new executable. Nothing of up.txt is read before its signature has been
// checked against the built-in public key (config::UpdatePublicKey): a missing or wrong
// signature, a file without a valid version, size or checksum, and a version that is not
// newer than ours are all "no upgrade" (logged; the user is not asked). Since up.txt
// carries up.exe's size and SHA-256, the signature vouches for the program too.
//
// The check runs in the background on the Upgrader's Worker, started without waiting
// when the login window has been created. When a newer version is offered, its answer is
// handed back to the UI thread and the user is asked there, in whichever window is
// current. If the user agrees, the same worker streams up.exe to disk (never whole in
// memory) while a progress bar shows how far it got (the user may cancel); its size,
// checksum and executable header (a program for this machine) are checked, it is put
// beside the executable as "upgrade.tmp", the branding's icon goes into it when there is
// one, and the restart script puts it in place (restart.h). The branding's restart and
// this one wait for each other (ExeSwap). Every failure leaves the installed program as
// it was; the user hears of a failure only after having agreed to upgrade.
//
// Threading: every member is called on the UI thread, and so are the hand-backs (the
// offer, the bar's steps, the download's end). The work on the worker touches only copies
// it was given, its own client and its Link.
// Ownership: the Upgrader outlives the login window (the program's main owns it) and
// closes its worker (cancelled, joined, its queued hand-backs dropped) when stopped or
// destroyed; `ui`, `progress` and `restart` must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/login.h"
#include "app/restart.h"
#include "platform/stop.h"
#include "platform/ui.h"
#include "platform/worker.h"
#include "text/status.h"

namespace seo5 {

struct UpgradeInfo {
  std::string version;
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
  std::string notes;   // GBK, lines joined by "\n"
};

// The information file's content, or nullopt when it does not parse.
std::optional<UpgradeInfo> ParseUpgradeInfo(const std::string& text);

// True when `offered` is a version later than `current` (both numbers separated by
// "."; missing places count as 0: "5.18" = "5.18.0" < "5.18.1" < "5.19"); false when
// either is not such a version.
bool IsNewerVersion(const std::string& offered, const std::string& current);

// The largest up.exe accepted: anything bigger is not our program.
constexpr uint64_t kMaxUpgradeSize = 256u << 20;

// The progress bar of the download. UI thread only.
class UpgradeProgressView {
 public:
  virtual ~UpgradeProgressView() = default;
  // Opens the bar for a download of `total` bytes; `cancel` is called (on the UI
  // thread) when the user cancels it.
  virtual void Open(uint64_t total, std::function<void()> cancel) = 0;
  virtual void SetReceived(uint64_t received) = 0;
  // Closes the bar; harmless when it is not open.
  virtual void Close() = 0;
};

class Upgrader {
 public:
  // `exe_path`: the running executable, replaced by the new one; `version`: ours.
  Upgrader(Ui& ui, UpgradeProgressView& progress, RestartRequest& restart,
           std::string exe_path, std::string version);
  ~Upgrader();
  Upgrader(const Upgrader&) = delete;
  Upgrader& operator=(const Upgrader&) = delete;

  // Tests give the workers clients with short limits.
  void SetHttpClientFactory(HttpClientFactory factory) { new_client_ = std::move(factory); }
  // The update host ("host:port"); by default config::UpdateHost().
  void SetUpdateHost(std::string host) { host_ = std::move(host); }
  // The publisher's key (base64 line); by default config::UpdatePublicKey().
  void SetPublicKey(std::string key) { public_key_ = std::move(key); }

  // Starts the check and returns at once. Only the first call of an Upgrader checks.
  void Start();
  // Ends the check or the download, waits for its worker and drops whatever it would
  // still have told the UI. The installed program stays as it was.
  void Stop();

  // For tests: true while a worker runs or its answer waits for the UI thread.
  bool busy() const { return busy_; }

 private:
  void Offer(const UpgradeInfo& info);
  // The download's end: ok, or why there is no upgrade (a cancel is kStopped).
  void Finish(const Status& download);
  void TellFailure(const std::string& text);

  Ui& ui_;
  UpgradeProgressView& progress_;
  RestartRequest& restart_;
  std::string exe_path_;
  std::string version_;
  std::string host_;
  std::string public_key_;
  HttpClientFactory new_client_;
  bool started_ = false;
  bool busy_ = false;
  // Stop and the bar's cancel set it; the worker follows it.
  std::shared_ptr<StopFlag> cancel_;
  Worker worker_;  // last: closed before what its hand-backs use goes
};

}  // namespace seo5
