// The agent-style step after a successful login: fetch the agent's style and, when its
// stamp is new, cache it, download its files and restart with the agent's icon.
#include <cstdio>
#include <string>

#include "app/branding.h"
#include "app/icon_swap.h"
#include "app/local_files.h"
#include "app/restart.h"
#include "config/config.h"
#include "platform/beside_ui.h"
#include "platform/files.h"
#include "platform/log.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "service/gateway.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

constexpr int kStyleColumns = 11;

void Note(const std::string& what) { Log("seo5: agent style: " + what); }

// One download, bounded in size, on a client of its own.
struct Download {
  const char* name;  // its file in "skins"
  std::string url;
  size_t max_bytes;
  bool (*looks_right)(std::string_view);  // null: kept as received
  std::string bytes;
  bool ok = false;
};

void Fetch(const HttpClientFactory& new_client, const StopFlag* stop, Download& d) {
  std::unique_ptr<HttpClient> client = new_client();
  if (!client) return;
  client->SetStopFlag(stop);
  client->SetMaxBodyBytes(d.max_bytes);
  HttpResult result = client->Get(d.url);
  if (!result.ok) {
    Note(std::string("cannot download ") + d.name + ": " + result.error);
    return;
  }
  if (d.looks_right != nullptr && !d.looks_right(result.body)) {
    Note(std::string("the download for ") + d.name + " is not what its name says");
    return;
  }
  d.bytes = std::move(result.body);
  d.ok = true;
}

// style.dat, readable by its owner only, like the rest of the branding.
bool WriteStyleFile(const std::string& path, const std::string& bytes) {
  if (files::WriteFileAtomically(path, bytes, kPrivateFileMode)) return true;
  Note("cannot write " + path);
  return false;
}

// Steps g to i: the executable's copy with the agent's icon, and the restart. The one
// place that hands over to the restart. An upgrade's download that runs meanwhile is
// waited for (the window stays live; the user may cancel it): when it ends with its own
// restart set up, the icon goes into the upgrade's copy instead, and that restart is the
// one that follows.
AgentStyleOutcome RestartWithAgentIcon(const std::string& local_dir, Ui& ui) {
  // The program in `local_dir` (in the product, the running executable itself).
  std::string running = files::ExecutablePath();
  std::string exe = files::JoinPath(local_dir, running.substr(running.rfind('/') + 1));
  std::string icon = PathIn(PathIn(local_dir, kSkinsFolder), kIconName);
  if (CurrentExeSwap() == ExeSwap::kUpgradeDownloading) {
    Note("waiting for the upgrade's download");
    ui.PumpUntil([] { return CurrentExeSwap() != ExeSwap::kUpgradeDownloading; });
  }
  if (CurrentExeSwap() == ExeSwap::kUpgradeReady) {
    if (!ReplaceExeIcon(icon, UpgradePathFor(exe))) Note("cannot swap the icon into the upgrade");
    return AgentStyleOutcome::kRestarting;
  }
  std::string copy = ReplacementPathFor(exe);
  if (running.empty() || !files::CopyFileAtomically(exe, copy)) {
    Note("cannot copy the executable to " + copy);
    return AgentStyleOutcome::kContinue;
  }
  // A failed swap still restarts: the new picture and title are worth it, and the copy
  // is the unchanged program.
  if (!ReplaceExeIcon(icon, copy)) Note("cannot swap the icon into " + copy);
  if (!RestartWithReplacement(exe, copy)) {
    Note("cannot write the restart script");
    files::RemoveFile(copy);
    return AgentStyleOutcome::kContinue;
  }
  SetExeSwap(ExeSwap::kBrandingReady);
  return AgentStyleOutcome::kRestarting;
}

}  // namespace

AgentStyleOutcome RunAgentStyleStep(const std::string& local_dir, const std::string& user, Ui& ui,
                                    const HttpClientFactory& new_client, const StopFlag* stop) {
  // The request runs beside the UI; its reply goes into the grid here, where a failed
  // request's message is shown.
  Result<GridReply> reply = Status::CannotConnect("no client for the agent style");
  std::string server = config::ServerUrl();
  RunBesideUi(ui, [&] {
    std::unique_ptr<HttpClient> client = new_client();
    if (!client) return;
    client->SetStopFlag(stop);
    reply = GetAgentStyleV5(*client, GbkText(user));
  });
  if (stop != nullptr && stop->stopped()) return AgentStyleOutcome::kContinue;
  StringGrid grid(kStyleColumns, 2);
  if (!LoadReplyIntoGrid(reply, grid).ok())
    ui.MessageBox(GbkText(ListFetchErrorText()), GbkText(Gbk("错误")), MessageIcon::kError);

  // The cached stamp counts only with its picture and icon in place: a branding whose
  // download failed, or whose files went missing, is fetched again by this login.
  std::string stamp = grid.Cell(2, 1);
  if (stamp.empty()) return AgentStyleOutcome::kContinue;
  if (stamp == config::Style().stamp && CachedBrandingWhole(local_dir))
    return AgentStyleOutcome::kContinue;

  std::string skins = PathIn(local_dir, kSkinsFolder);
  if (!files::MakeFolder(skins)) {
    Note("cannot create " + skins);
    return AgentStyleOutcome::kContinue;
  }
  std::string style_bytes;
  try {
    style_bytes = StyleFileBytes(StyleFileFields(grid, server));
  } catch (const CipherError& e) {
    Note(e.what());  // a field that ends in a zero byte cannot be sealed
    return AgentStyleOutcome::kContinue;
  }
  std::string style_path = PathIn(local_dir, config::kStyleFileName);
  if (Trim(grid.Cell(1, 1)).empty()) {
    WriteStyleFile(style_path, style_bytes);
    return AgentStyleOutcome::kContinue;
  }

  Download downloads[] = {
      {kLoginPictureName,
       server + grid.Cell(1, 1),
       kMaxLoginPictureBytes,
       LooksLikeJpeg,
       {},
       false},
      {kIconName, server + grid.Cell(8, 1), kMaxIconBytes, LooksLikeIcon, {}, false},
      {kSkinName, server + grid.Cell(10, 1), kMaxSkinBytes, nullptr, {}, false},
  };
  // All three come whole before anything is written; the first failure ends the step and
  // leaves the cached branding as it was, so the next login tries again.
  for (Download& d : downloads) {
    RunBesideUi(ui, [&] { Fetch(new_client, stop, d); });
    if (!d.ok) return AgentStyleOutcome::kContinue;
  }
  for (const Download& d : downloads) {
    std::string path = PathIn(skins, d.name);
    if (!files::WriteFileAtomically(path, d.bytes, kPrivateFileMode)) {
      Note("cannot write " + path);
      return AgentStyleOutcome::kContinue;
    }
  }
  // Last: a style.dat never names files that are not there.
  if (!WriteStyleFile(style_path, style_bytes)) return AgentStyleOutcome::kContinue;
  return RestartWithAgentIcon(local_dir, ui);
}

}  // namespace seo5
