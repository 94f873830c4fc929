// UpdateHost: the sandbox's update host, serving the client's upgrade files.
//
//   /5/up.txt          the information file (format: src/app/upgrade.h, README): the
//                      offered version, the size and SHA-256 of up.exe, two lines of notes
//   /5/up.txt.minisig  its signature, made with minisign and the sandbox's test key
//                      (minisign_signer.h) when the offer is set
//   /5/up.exe          the offered executable
//
// The executable offered is a real build of the client (seo5-next: the same sources
// built with a later version). Whether it is offered is a switch: off, up.txt names the
// client's own version, so a client that checks finds nothing newer; on, it names the
// executable's version. Without an executable both files answer 404.
//
// A fault switch spoils the download for tests of the client's care: up.exe cut short
// (the promised length, then the connection closes) or whole but with one byte changed,
// so that it no longer matches the SHA-256 that up.txt names. Others play an attacker
// or a mistaken publisher: no signature at all ("unsigned"), an up.txt changed after it
// was signed ("badsig"), a signature by another key ("otherkey"), and a properly signed
// offer of an older version ("downgrade", version kDowngradeVersion). A delay slows
// up.exe down (each 64 KiB piece waits), for tests that cancel a download under way.
//
// Threading: Start and Stop from one thread, after LogTo and SetOffer; SetNewer,
// SetFault and SetPieceDelayMs from any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "listener.h"

namespace seo5::sandbox {

class RequestLog;

enum class UpdateFault { kNone, kCutShort, kCorrupt, kUnsigned, kBadSignature, kOtherKey,
                         kDowngrade };

// The version that the "downgrade" fault offers: older than any client of ours.
inline constexpr char kDowngradeVersion[] = "5.17";

class UpdateHost {
 public:
  UpdateHost();
  ~UpdateHost();

  // `exe_path`: the executable to offer, `version` its version, `current` the client's
  // own version. Signs every information file the host may serve. Throws
  // std::runtime_error when the executable cannot be read or minisign cannot sign.
  void SetOffer(const std::string& exe_path, const std::string& version,
                const std::string& current);
  void SetNewer(bool newer) { newer_ = newer; }
  bool newer() const { return newer_; }
  void SetFault(UpdateFault fault) { fault_ = fault; }
  // Each 64 KiB of up.exe waits this long before it is sent. 0: none.
  void SetPieceDelayMs(int ms) { piece_delay_ms_ = ms; }

  // Records the requests this host answers in `log` under the name "update" (so a test
  // can tell whether up.exe was fetched). `log` must outlive the host.
  void LogTo(RequestLog& log);

  // Binds `port` (0: any free one) on `address`. Throws when it cannot be bound.
  void Start(const std::string& address, int port);
  void Stop();
  int port() const { return listener_.port(); }

  // The information file as it is served now; empty when there is nothing to offer.
  std::string InfoFile() const;
  // Its signature as served now; empty when none is served.
  std::string SignatureFile() const;

 private:
  void SignOffers();
  // The information file as signed (before any fault changes it).
  std::string SignedText() const;

  Listener listener_{"update host"};
  std::shared_ptr<const std::string> exe_;
  std::string version_, current_, sha256_;
  // Signatures of the information files, by the text signed: ours and a stranger's.
  std::map<std::string, std::string> signed_, signed_by_other_;
  std::atomic<int> piece_delay_ms_{0};
  std::atomic<bool> newer_{false};
  std::atomic<UpdateFault> fault_{UpdateFault::kNone};
};

}  // namespace seo5::sandbox
