/*
 * Serves an update offer on its own listener: an info text, its signature and the program itself.
 * SetOffer reads the program, hashes it and signs every info text that may be offered, under two
 * keys. The handlers read fault_, newer_ and piece_delay_ms_ at request time to choose which
 * version to offer and how to break the answer. Until SetOffer has run, every file answers 404.
 */
#include "update_host.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "minisign_signer.h"
#include "request_log.h"
#include "service/sha256.h"
#include "text/gbk.h"

namespace seo5::sandbox {

UpdateHost::UpdateHost() {
  httplib::Server& server = listener_.server();
  // A text file, or 404 while there is none.
  auto serve_text = [](httplib::Response& res, const std::string& text, const char* type) {
    // An empty text means no offer or no signature, and either one reaches the client as 404.
    if (text.empty()) res.status = 404;
    else res.set_content(text, type);
  };
  server.Get("/5/up.txt", [this, serve_text](const httplib::Request&, httplib::Response& res) {
    serve_text(res, InfoFile(), "text/plain; charset=gbk");
  });
  server.Get("/5/up.txt.minisig",
             [this, serve_text](const httplib::Request&, httplib::Response& res) {
               serve_text(res, SignatureFile(), "text/plain");
             });
  server.Get("/5/up.exe", [this](const httplib::Request&, httplib::Response& res) {
    // The handler keeps its own reference, so a download still has its bytes even if SetOffer
    // replaces exe_ meanwhile.
    std::shared_ptr<const std::string> exe = exe_;
    if (!exe) {
      res.status = 404;
      return;
    }
    UpdateFault fault = fault_;
    if (fault == UpdateFault::kCorrupt) {
      // The byte is flipped in a copy, so the shared bytes and the advertised sha256 stay as they
      // were and the download no longer matches them.
      auto spoiled = std::make_shared<std::string>(*exe);
      (*spoiled)[spoiled->size() / 2] ^= 0x5a;
      exe = std::move(spoiled);
    }
    // Cut short: the length promised in full, half of it sent, then the connection ends.
    size_t sent_at_most = fault == UpdateFault::kCutShort ? exe->size() / 2 : exe->size();
    res.set_content_provider(
        exe->size(), "application/octet-stream",
        [this, exe, sent_at_most](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= sent_at_most) return false;
          // The delay is read again for each piece, so changing it takes effect in the middle of a
          // download.
          if (int delay = piece_delay_ms_; delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
          // Pieces hold at most 64 KiB and never run past sent_at_most.
          size_t n = std::min({length, sent_at_most - offset, size_t{64 * 1024}});
          return sink.write(exe->data() + offset, n);
        });
  });
}

UpdateHost::~UpdateHost() { Stop(); }

void UpdateHost::SetOffer(const std::string& exe_path, const std::string& version,
                          const std::string& current) {
  std::ifstream in(exe_path, std::ios::binary);
  // Throws on an unreadable or empty file before any member changes, so a failed call leaves the
  // old offer in place.
  if (!in) throw std::runtime_error("cannot read the upgrade " + exe_path);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto exe = std::make_shared<const std::string>(bytes.str());
  if (exe->empty()) throw std::runtime_error("the upgrade " + exe_path + " is empty");
  sha256_ = sha256::Hex(sha256::Compute(*exe));
  exe_ = std::move(exe);
  version_ = version;
  current_ = current;
  // This call must come last, because it reads exe_, sha256_, version_ and current_.
  SignOffers();
}

namespace {

std::string InfoText(const std::string& version, uint64_t size, const std::string& sha256) {
  return "version=" + version + "\r\nsize=" + std::to_string(size) + "\r\nsha256=" + sha256 +
         "\r\nnotes=" + Gbk("沙盒升级测试版本 ") + version + "\r\nnotes=" +
         Gbk("修正了若干问题，提高了排名查询的稳定性。") + "\r\n";
}

}  // namespace

void UpdateHost::SignOffers() {
  const std::string key_dir = SandboxKeyDir();
  // All three texts share one size and hash and differ only in version. Each is keyed by its exact
  // text, so SignatureFile can look up whichever text SignedText produces.
  for (const std::string& version : {version_, current_, std::string(kDowngradeVersion)}) {
    std::string text = InfoText(version, exe_->size(), sha256_);
    std::string comment = "seo5 " + version + " up.txt";
    signed_[text] = MinisignSign(key_dir + "/update.key", text, comment);
    signed_by_other_[text] = MinisignSign(key_dir + "/other.key", text, comment);
  }
}

std::string UpdateHost::SignedText() const {
  if (!exe_) return std::string();
  // kDowngrade outranks newer_. Without it, newer_ decides between offering version_ and offering
  // current_.
  std::string version = fault_ == UpdateFault::kDowngrade ? std::string(kDowngradeVersion)
                        : newer_                          ? version_
                                                          : current_;
  return InfoText(version, exe_->size(), sha256_);
}

std::string UpdateHost::InfoFile() const {
  std::string text = SignedText();
  // Changed on the way, after it was signed: the offer now names another program.
  if (!text.empty() && fault_ == UpdateFault::kBadSignature) text += "notes=\r\n";
  return text;
}

std::string UpdateHost::SignatureFile() const {
  std::string text = SignedText();
  // kUnsigned serves the offer but leaves the signature as 404.
  if (text.empty() || fault_ == UpdateFault::kUnsigned) return std::string();
  // kOtherKey signs the same text with the other key, so the text and its format still look right.
  const auto& signatures = fault_ == UpdateFault::kOtherKey ? signed_by_other_ : signed_;
  auto it = signatures.find(text);
  return it == signatures.end() ? std::string() : it->second;
}

// Requests to this listener are logged under "update".
void UpdateHost::LogTo(RequestLog& log) { log.Attach(listener_.server(), "update"); }

// Stop runs from the destructor, so the listener ends before the members that the handlers capture
// through this.
void UpdateHost::Start(const std::string& address, int port) { listener_.Start(address, port); }

void UpdateHost::Stop() { listener_.Stop(); }

}  // namespace seo5::sandbox
