/*
 * Serves index.asp. It checks that each of the four login values occurs exactly once in the
 * request, opens the three sealed ones with OpenEnvelope, validates the time token and user type,
 * then looks the account up in the Store. On success it renders the console page from the
 * account's keywords and jobs. Otherwise it answers with a notice page carrying the chosen
 * refusal's status. CheckLogin reports the refusal through an out-pointer, and ServeConsole turns
 * a SqliteError into a 500 page. Both paths send Cache-Control no-store.
 */
#include "console_site.h"

#include <httplib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "backend.h"
#include "console_page.h"
#include "html_page.h"
#include "store.h"
#include "text/gbk.h"

namespace seo5::sandbox {
namespace {

// Only an opened UserType equal to this text is accepted.
constexpr char kUserType[] = "V5";
// 13 digits of milliseconds and 5 random digits today; "0" and 5 digits at the epoch.
constexpr size_t kMinTokenDigits = 6;
// Together with kMinTokenDigits, T must be 6 to 32 characters long.
constexpr size_t kMaxTokenDigits = 32;

// An HTTP status paired with the Chinese and English lines of the refusal page.
struct Refusal {
  int status;
  const char* message;
  const char* english;
};

const Refusal kIncomplete = {400, "控制台地址缺少登录参数。",
                             "The console address lacks a login value (or repeats one)."};
const Refusal kNotSealed = {400, "控制台地址中的登录参数无效。",
                            "A login value of the console address is not a sealed value."};
const Refusal kBadToken = {400, "控制台地址中的时间标记无效。",
                           "The time token of the console address is not a number."};
const Refusal kWrongType = {403, "客户端版本不符，请使用 V5 客户端登录。",
                            "Wrong user type: this console is for the V5 client."};
const Refusal kWrongAccount = {403, "用户名或密码错误，请重新登录。",
                               "Wrong user name or password."};
const Refusal kServerFault = {500, "服务器内部错误，请稍后再试。",
                              "The server failed; please try again later."};

void Refuse(httplib::Response& res, const Refusal& why) {
  res.status = why.status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(NoticePage("无法打开控制台", why.message, why.english, false), kHtmlType);
}

// Checks only the shape of T, never its value as a time. "000000" passes; "12345" (too short) and
// "12a456" fail.
bool IsTimeToken(const std::string& t) {
  if (t.size() < kMinTokenDigits || t.size() > kMaxTokenDigits) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// The opened value of the sealed parameter `name`; nullopt (with `why` set) when it is
// missing, repeated or not a sealed value.
std::optional<std::string> SealedParam(const httplib::Request& req, const char* name,
                                       const Refusal** why) {
  // Zero occurrences and repeated occurrences are both refused as incomplete.
  if (req.get_param_value_count(name) != 1) {
    *why = &kIncomplete;
    return std::nullopt;
  }
  std::optional<std::string> value = OpenEnvelope(req.get_param_value(name));
  if (!value) *why = &kNotSealed;
  return value;
}

// The account that the console address names, or the refusal.
std::optional<Account> CheckLogin(Store& store, const httplib::Request& req, const Refusal** why) {
  // All four counts are checked before anything is opened, so a missing or repeated T is reported
  // as incomplete even when a sealed value would also fail.
  for (const char* name : {"UserName", "PassWord", "UserType", "T"}) {
    if (req.get_param_value_count(name) != 1) {
      *why = &kIncomplete;
      return std::nullopt;
    }
  }
  // Every call is made before the result is tested. Because the counts were already checked, any
  // failure here sets `why` to kNotSealed.
  std::optional<std::string> user = SealedParam(req, "UserName", why);
  std::optional<std::string> hash = SealedParam(req, "PassWord", why);
  std::optional<std::string> type = SealedParam(req, "UserType", why);
  if (!user || !hash || !type) return std::nullopt;
  // The token is checked after the seals, so a bad seal takes precedence over a bad token.
  if (!IsTimeToken(req.get_param_value("T"))) {
    *why = &kBadToken;
    return std::nullopt;
  }
  if (*type != kUserType) {
    *why = &kWrongType;
    return std::nullopt;
  }
  // A name that is not GBK cannot have been typed into the client: no such account.
  std::string name = GbkToUtf8(*user);
  std::optional<Account> account;
  // The account is looked up only if converting back to GBK reproduces the sent bytes exactly. A
  // name that does not round-trip falls through to kWrongAccount.
  if (Utf8ToGbk(name) == *user) account = store.FindAccount(name, *hash);
  if (!account) *why = &kWrongAccount;
  return account;
}

void ServeConsole(Store& store, bool test_hooks, const httplib::Request& req,
                  httplib::Response& res) {
  try {
    // CheckLogin sets `why` on every failure; the initial value only ensures the pointer is never
    // left unset.
    const Refusal* why = &kWrongAccount;
    std::optional<Account> account = CheckLogin(store, req, &why);
    if (!account) return Refuse(res, *why);
    ConsoleView view;
    view.user = account->name;
    view.keywords = store.AllKeywords(account->id);
    view.jobs = store.Jobs(account->id);
    view.test_hooks = test_hooks;
    res.set_header("Cache-Control", "no-store");
    res.set_content(RenderConsolePage(view), kHtmlType);
  } catch (const SqliteError& e) {
    std::fprintf(stderr, "seo5-sandbox: index.asp failed: %s\n", e.what());
    Refuse(res, kServerFault);
  }
}

}  // namespace

void MountConsole(httplib::Server& server, Store& store, bool test_hooks) {
  // Each bracket pair matches either letter case, so "/INDEX.ASP" and "/Index.asp" both reach the
  // handler. The lambda captures `store` by reference, hence the lifetime rule in the header.
  server.Get("/[Ii][Nn][Dd][Ee][Xx]\\.[Aa][Ss][Pp]",
             [&store, test_hooks](const httplib::Request& req, httplib::Response& res) {
               ServeConsole(store, test_hooks, req, res);
             });
}

}  // namespace seo5::sandbox
