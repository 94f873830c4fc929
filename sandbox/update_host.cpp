#include "update_host.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "request_log.h"
#include "service/sha256.h"
#include "text/gbk.h"

namespace seo5::sandbox {

UpdateHost::UpdateHost() {
  httplib::Server& server = listener_.server();
  server.Get("/5/up.txt", [this](const httplib::Request&, httplib::Response& res) {
    std::string info = InfoFile();
    if (info.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(info, "text/plain; charset=gbk");
  });
  server.Get("/5/up.exe", [this](const httplib::Request&, httplib::Response& res) {
    std::shared_ptr<const std::string> exe = exe_;
    if (!exe) {
      res.status = 404;
      return;
    }
    UpdateFault fault = fault_;
    if (fault == UpdateFault::kCorrupt) {
      auto spoiled = std::make_shared<std::string>(*exe);
      (*spoiled)[spoiled->size() / 2] ^= 0x5a;
      exe = std::move(spoiled);
    }
    // Cut short: the length promised in full, half of it sent, then the connection ends.
    size_t sent_at_most = fault == UpdateFault::kCutShort ? exe->size() / 2 : exe->size();
    res.set_content_provider(
        exe->size(), "application/octet-stream",
        [exe, sent_at_most](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= sent_at_most) return false;
          size_t n = std::min({length, sent_at_most - offset, size_t{64 * 1024}});
          return sink.write(exe->data() + offset, n);
        });
  });
}

UpdateHost::~UpdateHost() { Stop(); }

void UpdateHost::SetOffer(const std::string& exe_path, const std::string& version,
                          const std::string& current) {
  std::ifstream in(exe_path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the upgrade " + exe_path);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto exe = std::make_shared<const std::string>(bytes.str());
  if (exe->empty()) throw std::runtime_error("the upgrade " + exe_path + " is empty");
  sha256_ = sha256::Hex(sha256::Compute(*exe));
  exe_ = std::move(exe);
  version_ = version;
  current_ = current;
}

std::string UpdateHost::InfoFile() const {
  if (!exe_) return std::string();
  return "version=" + (newer_ ? version_ : current_) + "\r\nsize=" +
         std::to_string(exe_->size()) + "\r\nsha256=" + sha256_ + "\r\nnotes=" +
         Gbk("沙盒升级测试版本 ") + version_ + "\r\nnotes=" +
         Gbk("修正了若干问题，提高了排名查询的稳定性。") + "\r\n";
}

void UpdateHost::LogTo(RequestLog& log) { log.Attach(listener_.server(), "update"); }

void UpdateHost::Start(const std::string& address, int port) { listener_.Start(address, port); }

void UpdateHost::Stop() { listener_.Stop(); }

}  // namespace seo5::sandbox
