#include "app/login.h"

#include <string>

#include "app/branding.h"
#include "config/config.h"
#include "platform/beside_ui.h"
#include "platform/files.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

constexpr int kMaxFailedAttempts = 2;  // the third failed press ends the window

std::string ErrorCaption() { return Gbk("错误"); }

// Only web addresses go to the desktop's URL opener: the address comes from the
// back-end, and anything else (a file, a program's scheme) is not the agent's web site.
bool IsWebAddress(const std::string& url) {
  auto starts = [&](const char* prefix) {
    std::string head = url.substr(0, std::char_traits<char>::length(prefix));
    for (char& c : head)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head == prefix;
  };
  return (starts("http://") && url.size() > 7) || (starts("https://") && url.size() > 8);
}

}  // namespace

std::string RegistrationUrl() {
  return config::ServerUrl() + "Reg.Asp?uid=" + config::Style().agent_uid;
}

Login::Login(LoginView& view, Ui& ui, std::string local_dir, std::function<void()> open_wb)
    : view_(view),
      ui_(ui),
      local_dir_(std::move(local_dir)),
      open_wb_(std::move(open_wb)),
      new_client_([] { return NewHttpClient(); }) {}

void Login::FormCreate() {
  login_attempts_ = 0;
  try {
    ReadStyleFile();
    ReadRememberedLoginFile();
  } catch (const std::exception& e) {
    // A cached style that cannot be applied: the window still opens, without the
    // remembered login, and the upgrade check still runs (a fixed version must reach
    // the user however broken the cached branding is).
    ui_.MessageBox(GbkText(e.what()), GbkText(ErrorCaption()), MessageIcon::kError);
  }
  if (start_upgrade_check_) start_upgrade_check_();
}

void Login::ReadStyleFile() {
  std::optional<std::string> style = files::FindInFolder(local_dir_, config::kStyleFileName);
  if (!style || !files::IsRegularFile(*style)) {
    view_.SetRegistrationPictureVisible(false);
    view_.SetSitePictureVisible(false);
    ui_.ShowMessage(GbkText(Gbk("读取配置文件失败，请登陆软件即可自动修复。")));
    return;
  }
  ApplyCachedStyle(local_dir_, *style);
}

void Login::ReadRememberedLoginFile() {
  try {
    if (std::optional<RememberedLogin> remembered = ReadRememberedLogin(local_dir_))
      ApplyRememberedLogin(remembered->user, remembered->pass_hash);
  } catch (...) {
    // A remembered login is a convenience: an unreadable one leaves the boxes empty.
  }
}

void Login::ApplyRememberedLogin(const std::string& user, const std::string& pass_hash) {
  view_.SetUserName(user);
  view_.SetPassword(pass_hash);
  view_.SetRemember(true);
  // Filling the boxes cleared the flag on the way; the box holds a hash from here on.
  password_is_hash_ = true;
}

void Login::btnOKClick() {
  if (checking_ || closed_) return;
  ++login_attempts_;
  bool verified = VerifyUser(view_.UserName(), view_.Password());
  if (closed_) return;  // closed during the check: nobody waits for its outcome
  if (verified) {
    Succeed();
  } else if (server_answered_) {
    Fail();
  }
  // Otherwise the request itself failed and VerifyUser has said so.
}

void Login::Succeed() {
  SaveLogin(local_dir_, view_.Remember(), view_.UserName(), view_.Password(), password_is_hash_);
  // The step's requests run beside the UI like the check, with the controls insensitive.
  checking_ = true;
  view_.SetChecking(true);
  AgentStyleOutcome outcome = AgentStyleOutcome::kContinue;
  try {
    outcome = RunAgentStyleStep(local_dir_, view_.UserName(), ui_, new_client_, &stop_);
  } catch (...) {
    checking_ = false;
    view_.SetChecking(false);
    throw;
  }
  checking_ = false;
  view_.SetChecking(false);
  if (outcome == AgentStyleOutcome::kRestarting) {
    // The restart script is written; the window ends so that the program can unwind.
    view_.SetModalResult(ModalResult::kRestarting);
    return;
  }
  if (closed_) return;  // closed during the step's downloads
  view_.SetModalResult(ModalResult::kOk);
  open_wb_();
}

void Login::Fail() {
  if (login_attempts_ > kMaxFailedAttempts) {
    ui_.MessageBox(GbkText(Gbk("你已经尝试登录3次，请联系系统管理员。")), GbkText(ErrorCaption()),
                   MessageIcon::kError);
    view_.SetModalResult(ModalResult::kCancel);
    return;
  }
  ui_.MessageBox(GbkText(Gbk("错误的用户名或密码，请重新输入!")), GbkText(ErrorCaption()),
                 MessageIcon::kError);
  view_.FocusUserNameSelectAll();
}

bool Login::VerifyUser(const std::string& user, std::string password) {
  if (!password_is_hash_) password = PasswordHash(password);
  Result<bool> known = CheckOnWorker(user, password);
  if (closed_) return false;
  if (!known.ok()) {
    ui_.MessageBox(GbkText(Gbk("与主服务器通讯失败，请检查网络通讯是否正常。")),
                   GbkText(ErrorCaption()), MessageIcon::kError);
    server_answered_ = false;
    return false;
  }
  server_answered_ = true;
  if (!*known) return false;
  config::SetSession(user, password);
  return true;
}

Result<bool> Login::CheckOnWorker(const std::string& user, const std::string& pass_hash) {
  Result<bool> known = Status::CannotConnect("no client for the check");
  checking_ = true;
  view_.SetChecking(true);
  auto finish = [&] {
    checking_ = false;
    view_.SetChecking(false);
  };
  try {
    RunBesideUi(ui_, [&known, factory = new_client_, &user, &pass_hash] {
      try {
        std::unique_ptr<HttpClient> client = factory();
        if (client) known = CheckUser(*client, GbkText(user), pass_hash);
      } catch (...) {
        // Out of memory or a broken factory: the check failed like an unreachable server.
      }
    });
  } catch (...) {
    finish();  // an event handler threw; RunBesideUi waited for the check first
    throw;
  }
  finish();
  return known;
}

void Login::cbb1Change() {
  config::SetServerUrl(view_.ServerIndex() == 0 ? config::MainServerUrl()
                                                : config::BackupServerUrl());
}

void Login::img4Click() { view_.OpenRegistration(RegistrationUrl()); }

void Login::btn1Click() {
  std::string site = config::Style().site_url;
  if (IsWebAddress(site)) view_.OpenInBrowser(site);
}

void Login::edtUserNameChange() {
  view_.SetPassword("");
  password_is_hash_ = false;
}

void Login::edtPasswdChange() { password_is_hash_ = false; }

void Login::FormClose() {
  closed_ = true;
  stop_.Stop();
  view_.SetModalResult(ModalResult::kCancel);
}

}  // namespace seo5
