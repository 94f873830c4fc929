#include "app/upgrade.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/icon_swap.h"
#include "app/local_files.h"
#include "app/update_signature.h"
#include "config/config.h"
#include "platform/exe_header.h"
#include "platform/files.h"
#include "platform/log.h"
#include "service/sha256.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

constexpr size_t kMaxInfoBytes = 64 * 1024;
// A download may take long on a slow line, but not for ever: two minutes plus the time
// the file needs at 16 KiB/s.
std::chrono::milliseconds DownloadTime(uint64_t size) {
  return std::chrono::milliseconds(120'000 + size * 1000 / (16 * 1024));
}

bool AllDigits(const std::string& s, size_t max_length) {
  return !s.empty() && s.size() <= max_length &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The places of a version, or nothing when it is not one.
std::optional<std::vector<uint64_t>> VersionPlaces(const std::string& version) {
  std::vector<uint64_t> places;
  size_t start = 0;
  for (;;) {
    size_t dot = version.find('.', start);
    std::string place = version.substr(start, dot == std::string::npos ? dot : dot - start);
    if (!AllDigits(place, 9)) return std::nullopt;
    places.push_back(std::stoull(place));
    if (dot == std::string::npos) return places;
    start = dot + 1;
  }
}

std::string ErrorCaption() { return Gbk("错误"); }

}  // namespace

std::optional<UpgradeInfo> ParseUpgradeInfo(const std::string& text) {
  UpgradeInfo info;
  bool has_size = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key == "version") {
      if (!VersionPlaces(value)) return std::nullopt;
      info.version = value;
    } else if (key == "size") {
      if (!AllDigits(value, 12)) return std::nullopt;
      info.size = std::stoull(value);
      has_size = true;
    } else if (key == "sha256") {
      if (value.size() != 64) return std::nullopt;
      for (char& c : value) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
      }
      info.sha256 = value;
    } else if (key == "notes") {
      if (!info.notes.empty()) info.notes += "\n";
      info.notes += value;
    }
  }
  if (info.version.empty() || !has_size || info.size == 0 || info.size > kMaxUpgradeSize ||
      info.sha256.empty())
    return std::nullopt;
  return info;
}

bool IsNewerVersion(const std::string& offered, const std::string& current) {
  std::optional<std::vector<uint64_t>> a = VersionPlaces(offered);
  std::optional<std::vector<uint64_t>> b = VersionPlaces(current);
  if (!a || !b) return false;
  size_t n = std::max(a->size(), b->size());
  a->resize(n, 0);
  b->resize(n, 0);
  return *a > *b;
}

namespace {

void Note(const std::string& what) { Log("seo5: upgrade: " + what); }

// The offer of the update host, read only once its signature holds; nothing when there is
// none for us. Runs on the check's worker.
std::optional<UpgradeInfo> FetchSignedOffer(HttpClient& client, const std::string& host,
                                            const std::string& public_key,
                                            const std::string& current) {
  client.SetMaxBodyBytes(kMaxInfoBytes);
  HttpResult info = client.Get("http://" + host + "/5/up.txt");
  if (!info.ok) {
    Note("no information file: " + info.error);
    return std::nullopt;
  }
  client.SetMaxBodyBytes(kMaxSignatureFileBytes);
  HttpResult signature = client.Get("http://" + host + "/5/up.txt.minisig");
  if (!signature.ok) {
    Note("no signature of the information file: " + signature.error);
    return std::nullopt;
  }
  SignatureCheck check = VerifyMinisign(public_key, info.body, signature.body);
  if (check != SignatureCheck::kValid) {
    Note(std::string("the information file is refused: ") + DescribeSignatureCheck(check));
    return std::nullopt;
  }
  std::optional<UpgradeInfo> offer = ParseUpgradeInfo(info.body);
  if (!offer) {
    Note("the signed information file does not parse");
  } else if (!IsNewerVersion(offer->version, current)) {
    Note(offer->version == current
             ? "the offered version " + offer->version + " is the one running"
             : "the offered version " + offer->version + " is not newer than " + current);
    offer.reset();
  }
  return offer;
}

// Streams up.exe into `copy` through `client`, checking it on the way and at its end.
// Ok when `copy` holds the program that was signed for. kStopped when cancelled;
// kCannotWrite when `copy` could not be written; kCorrupt when the bytes are too many or
// not the signed ones; kBadInput when they are no program for this machine; the
// request's failure (StatusOf) when it did not come. Runs on the download's worker.
Status Download(HttpClient& client, const std::string& url, const UpgradeInfo& info,
                const std::string& copy, const StopFlag& stop) {
  Status outcome = Status::CannotConnect("the download did not start");
  files::WriteFileStreamed(copy, 0755, [&](const files::AppendToFile& append) {
    sha256::Hasher hasher;
    std::string head;
    bool write_failed = false;
    client.SetBodySink([&](std::string_view piece) {
      hasher.Add(piece);
      if (head.size() < kExeHeaderBytes)
        head.append(piece.substr(0, kExeHeaderBytes - head.size()));
      if (append(piece)) return true;
      write_failed = true;
      return false;
    });
    HttpResult reply = client.Get(url);
    client.SetBodySink(nullptr);
    if (stop.stopped()) {
      outcome = Status::Stopped("cancelled");
    } else if (write_failed) {
      outcome = Status::CannotWrite("cannot write " + copy);
    } else if (!reply.ok && reply.failure != HttpFailure::kTooBig) {
      outcome = StatusOf(reply);
    } else if (!reply.ok || sha256::Hex(hasher.Finish()) != info.sha256) {
      outcome = Status::Corrupt("not the signed bytes");  // too long, or not what was signed
    } else if (!IsProgramForThisMachine(head)) {
      outcome = Status::BadInput("not a program for this machine");
    } else {
      outcome = Status::Ok();
    }
    if (!outcome.ok()) Note(std::string("the download failed: ") + reply.error);
    return outcome.ok();
  });
  if (outcome.ok() && !files::IsRegularFile(copy))
    outcome = Status::CannotWrite("cannot write " + copy);
  return outcome;
}

// What the user is told of a download that failed (GBK); nullopt for a cancel, the
// user's own choice.
std::optional<std::string> DownloadFailureText(const Status& download) {
  switch (download.code()) {
    case Status::Code::kStopped:
      return std::nullopt;
    case Status::Code::kCorrupt:
      return Gbk("下载的新版本不完整或已损坏，程序未升级。");
    case Status::Code::kBadInput:
      return Gbk("下载的新版本不是本机可以运行的程序，程序未升级。");
    case Status::Code::kCannotWrite:
      return Gbk("无法保存新版本，程序未升级。");
    default:
      return Gbk("下载新版本失败，请检查网络通讯是否正常。程序未升级。");
  }
}

}  // namespace

Upgrader::Upgrader(Ui& ui, UpgradeProgressView& progress, RestartRequest& restart,
                   std::string exe_path, std::string version)
    : ui_(ui),
      progress_(progress),
      restart_(restart),
      exe_path_(std::move(exe_path)),
      version_(std::move(version)),
      host_(config::UpdateHost()),
      public_key_(config::UpdatePublicKey()),
      new_client_([] { return NewHttpClient(); }),
      cancel_(std::make_shared<StopFlag>()),
      worker_(ui, *cancel_) {}

Upgrader::~Upgrader() { Stop(); }

void Upgrader::Start() {
  if (started_) return;
  started_ = true;
  busy_ = true;
  // The work gets copies: the Upgrader's members are the UI thread's.
  worker_.Start([this, host = host_, key = public_key_, factory = new_client_,
                 current = version_](const Worker::Link& link) {
    std::optional<UpgradeInfo> offer;
    try {
      std::unique_ptr<HttpClient> client = factory();
      if (client) {
        client->SetStopFlag(&link.stop());
        offer = FetchSignedOffer(*client, host, key, current);
      }
    } catch (...) {
      // Out of memory or a broken factory: no upgrade this time.
    }
    if (offer) {
      link.Post([this, info = *offer] { Offer(info); });
    } else {
      link.Post([this] {
        worker_.Join();
        busy_ = false;
      });
    }
  });
}

void Upgrader::Offer(const UpgradeInfo& info) {
  worker_.Join();
  if (CurrentExeSwap() != ExeSwap::kNone) {
    Note("version " + info.version + " waits for the next start: a restart is under way");
    busy_ = false;
    return;
  }
  std::string question = Gbk("发现新版本 ") + info.version + Gbk("（当前版本 ") + version_ +
                         Gbk("）。\n\n") + info.notes + Gbk("\n\n是否现在升级？");
  bool agreed = ui_.AskYesNo(GbkText(question), GbkText(Gbk("升级")));
  // The branding may have set up its restart while the question was open.
  if (!agreed || cancel_->stopped() || CurrentExeSwap() != ExeSwap::kNone) {
    Note("version " + info.version + " not downloaded: " +
         (!agreed                ? "the user declined it"
          : cancel_->stopped()   ? "the program is ending"
                                 : "a restart was set up while the question was open"));
    busy_ = false;
    return;
  }
  SetExeSwap(ExeSwap::kUpgradeDownloading);
  // The bar's cancel ends the download at once (its client watches the worker's flag,
  // which follows this one), and its result, kCancelled, still comes back. The bar may
  // keep its callback longer than we live: it shares the flag.
  progress_.Open(info.size, [cancel = cancel_] { cancel->Stop(); });
  std::string url = "http://" + host_ + "/5/up.exe";
  std::string copy = UpgradePathFor(exe_path_);
  worker_.Start([this, url, copy, info, factory = new_client_](const Worker::Link& link) {
    Status result = Status::CannotConnect("no HTTP client");
    try {
      std::unique_ptr<HttpClient> client = factory();
      if (client) {
        client->SetStopFlag(&link.stop());
        client->SetMaxBodyBytes(static_cast<size_t>(info.size));
        HttpLimits limits = client->limits();
        limits.total = std::max(limits.total, DownloadTime(info.size));
        client->SetLimits(limits);
        // The bar moves in steps of about a percent, not on every packet.
        uint64_t step = std::max<uint64_t>(info.size / 100, 1);
        uint64_t shown = 0;
        client->SetBodyProgress([&](size_t received) {
          if (received - shown < step && received != info.size) return;
          shown = received;
          link.Post([this, received] { progress_.SetReceived(received); });
        });
        result = Download(*client, url, info, copy, link.stop());
      }
    } catch (const std::exception& thrown) {
      result = Status::CouldNotRead(std::string("the download threw: ") + thrown.what());
    } catch (...) {
      result = Status::CouldNotRead("the download threw");
    }
    link.Post([this, result] { Finish(result); });
  });
}

void Upgrader::Finish(const Status& download) {
  worker_.Join();
  progress_.Close();
  busy_ = false;
  SetExeSwap(ExeSwap::kNone);
  ui_.WakeUp();  // a branding step may be waiting for the download's end
  std::string copy = UpgradePathFor(exe_path_);
  if (!download.ok()) {
    Note("no upgrade: " + download.ToString());
    if (std::optional<std::string> text = DownloadFailureText(download)) TellFailure(*text);
    return;
  }
  // The agent's icon, when the branding has one, stays the program's icon.
  if (std::string icon = PathIn(PathIn(files::FolderOf(exe_path_), kSkinsFolder), kIconName);
      files::IsRegularFile(icon) && !ReplaceExeIcon(icon, copy))
    Note("cannot put the agent's icon into " + copy);
  if (RestartWithReplacement(exe_path_, copy)) {
    SetExeSwap(ExeSwap::kUpgradeReady);
    restart_.Request();
  } else {
    files::RemoveFile(copy);
    TellFailure(Gbk("无法写入升级所需的文件，程序未升级。"));
  }
}

void Upgrader::TellFailure(const std::string& text) {
  ui_.MessageBox(GbkText(text), GbkText(ErrorCaption()), MessageIcon::kError);
}

void Upgrader::Stop() {
  cancel_->Stop();
  worker_.Close();  // drops the answer it may have queued
  progress_.Close();
  busy_ = false;
  if (CurrentExeSwap() == ExeSwap::kUpgradeDownloading) SetExeSwap(ExeSwap::kNone);
}

}  // namespace seo5
