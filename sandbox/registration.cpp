/*
 * Serves the registration form and handles what it posts. ShowForm and Register are wrapped by
 * Guarded, which turns a store failure into a 500 page. Register reads each field through
 * OneValue, checks the values with NewAccountProblem, then asks the Store to create the account
 * with the GBK form of the password hashed. A failed check shows the form again through FormPage,
 * with the problem in an alert box.
 */
#include "registration.h"

#include <httplib.h>

#include <cstdio>

#include "html_page.h"
#include "service/cipher.h"
#include "store.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5::sandbox {
namespace {

constexpr char kTitle[] = "用户免费注册";
constexpr char kFullWidthSpace[] = "\xe3\x80\x80";

// Characters of valid UTF-8 `text` (continuation bytes are not counted).
size_t CharCount(const std::string& text) {
  // Counts each byte that is not of the form 10xxxxxx, that is, each lead byte; "用户" is six bytes
  // but counts as 2.
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

bool HasControlChar(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool HasBlankAtEnds(const std::string& text) {
  auto blank_at = [&](size_t pos) {
    // text[0] and text.back() need a non-empty text; NewAccountProblem rejects empty names before
    // this is called.
    return text.compare(pos, 3, kFullWidthSpace) == 0 || text[pos] == ' ';
  };
  // A trailing full-width space is the last three bytes, hence the size check before that compare.
  return blank_at(0) || text.back() == ' ' ||
         (text.size() >= 3 && text.compare(text.size() - 3, 3, kFullWidthSpace) == 0);
}

// Valid UTF-8 whose every character GBK has, so the client can type and send it.
bool IsTypable(const std::string& text) {
  // A round trip: the text converted to GBK and back must give the same bytes, so characters that
  // GBK lacks, or that come back changed, are refused.
  std::optional<std::string> gbk = DecodeUtf8ToGbk(text);
  return gbk && GbkToUtf8(*gbk) == text;
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Keeps ASCII letters, digits, '-', '_' and '.', and writes every other byte as %XX in
    // upper-case hex; a space becomes %20.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
        c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FormPage(const std::string& uid, const std::string& name, const std::string& problem) {
  std::string body = "<div class=\"box\"><h1>" + std::string(kTitle) + "</h1>\n";
  if (!problem.empty())
    body += "<div class=\"alert\" id=\"problem\">" + HtmlEscape(problem) + "</div>\n";
  // The uid is percent-encoded for the URL, then HTML-escaped for the attribute, so the next POST
  // carries it back in its query unchanged.
  body += "<form method=\"post\" accept-charset=\"utf-8\" action=\"?uid=" +
          HtmlEscape(PercentEncode(uid)) +
          "\">\n"
          "<label for=\"username\">用户名</label><input id=\"username\" name=\"username\" "
          "maxlength=\"" +
          std::to_string(kMaxUserNameChars) + "\" autocomplete=\"off\" autofocus value=\"" +
          HtmlEscape(name) +
          "\">\n"
          "<label for=\"password\">密码</label><input id=\"password\" name=\"password\" "
          "type=\"password\" maxlength=\"" +
          std::to_string(kMaxPasswordChars) +
          "\">\n"
          "<label for=\"confirm\">确认密码</label><input id=\"confirm\" name=\"confirm\" "
          "type=\"password\" maxlength=\"" +
          std::to_string(kMaxPasswordChars) +
          "\">\n"
          "<button type=\"submit\">免费注册</button>\n</form>\n"
          "<p class=\"note\">用户名最多 " +
          std::to_string(kMaxUserNameChars) + " 个字，不能含单引号；密码最多 " +
          std::to_string(kMaxPasswordChars) +
          " 个字符。注册成功后即可在登录窗口中使用新账号登录。</p>\n</div>";
  return SmallPage(kTitle, body);
}

void Send(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, kHtmlType);
}

void UnknownAgent(httplib::Response& res) {
  Send(res, 404,
       NoticePage(kTitle, "注册链接中的代理编号无效，请从登录窗口重新打开注册页面。",
                  "Unknown agent id in the registration address.", false));
}

void ServerFault(httplib::Response& res, const SqliteError& e) {
  std::fprintf(stderr, "seo5-sandbox: Reg.Asp failed: %s\n", e.what());
  Send(res, 500,
       NoticePage(kTitle, "服务器内部错误，请稍后再试。",
                  "The server failed; please try again later.", false));
}

// The single value of form or query field `name`; nullopt when it is repeated.
std::optional<std::string> OneValue(const httplib::Request& req, const char* name) {
  // A field sent twice is refused rather than choosing one of its copies; a missing field reads as
  // empty text, which NewAccountProblem then rejects.
  size_t n = req.get_param_value_count(name);
  if (n > 1) return std::nullopt;
  return n == 1 ? req.get_param_value(name) : std::string();
}

void ShowForm(Store& store, const httplib::Request& req, httplib::Response& res) {
  std::optional<std::string> uid = OneValue(req, "uid");
  // A repeated or unknown uid gives the 404 page instead of a form.
  if (!uid || !store.HasAgent(*uid)) return UnknownAgent(res);
  Send(res, 200, FormPage(*uid, "", ""));
}

void Register(Store& store, const httplib::Request& req, httplib::Response& res) {
  std::optional<std::string> uid = OneValue(req, "uid");
  std::optional<std::string> name = OneValue(req, "username");
  std::optional<std::string> password = OneValue(req, "password");
  std::optional<std::string> confirm = OneValue(req, "confirm");
  if (!uid) return UnknownAgent(res);
  // A repeated uid gets the 404 page before the other fields are looked at; a repeated form field
  // shows the form again, empty.
  if (!name || !password || !confirm)
    return Send(res, 400, FormPage(*uid, "", "表单内容重复，请重新填写。"));
  // The typed name is shown again only when it is typable, so the form never offers a value the
  // client could not enter.
  std::string shown_name = IsTypable(*name) ? *name : "";
  if (std::optional<std::string> problem = NewAccountProblem(*name, *password, *confirm))
    return Send(res, 400, FormPage(*uid, shown_name, *problem));
  // NewAccountProblem has already checked that the password converts to GBK without loss, so the
  // hash is taken over the GBK bytes.
  switch (store.CreateAccount(*name, PasswordHash(Utf8ToGbk(*password)), *uid)) {
    case NewAccount::kCreated:
      return Send(
          res, 200,
          NoticePage("注册成功",
                     "账号“" + *name + "”已创建。现在可以关闭本窗口，在登录窗口中用新账号登录。",
                     "The account has been created; you can log in with it now.", true));
    case NewAccount::kNameTaken:
      return Send(res, 409,
                  FormPage(*uid, shown_name, "用户名“" + *name + "”已被注册，请换一个。"));
    // The store answers this itself, so an agent that is missing when the account is created still
    // gives the 404 page.
    case NewAccount::kUnknownAgent:
      return UnknownAgent(res);
  }
}

template <typename Handler>
httplib::Server::Handler Guarded(Store& store, Handler handler) {
  // The store is captured by reference, so it must outlive the server's handlers; only SqliteError
  // is caught here, and other exceptions leave the handler.
  return [&store, handler](const httplib::Request& req, httplib::Response& res) {
    try {
      handler(store, req, res);
    } catch (const SqliteError& e) {
      ServerFault(res, e);
    }
  };
}

}  // namespace

std::optional<std::string> NewAccountProblem(const std::string& name, const std::string& password,
                                             const std::string& confirm) {
  // The checks run in a fixed order and the first one that fails is reported; lengths are counted
  // only after typability is known, since CharCount assumes valid UTF-8.
  if (name.empty() || password.empty() || confirm.empty())
    return "用户名、密码和确认密码都必须填写。";
  if (!IsTypable(name)) return "用户名含有客户端无法输入的字符。";
  if (!IsTypable(password)) return "密码含有客户端无法输入的字符。";
  if (CharCount(name) > kMaxUserNameChars)
    return "用户名不能超过 " + std::to_string(kMaxUserNameChars) + " 个字。";
  if (CharCount(password) > kMaxPasswordChars)
    return "密码不能超过 " + std::to_string(kMaxPasswordChars) + " 个字符。";
  if (HasControlChar(name) || HasBlankAtEnds(name))
    return "用户名不能以空格开头或结尾，也不能含有控制字符。";
  // Single quotes are refused only in names; a password may hold one.
  if (name.find('\'') != std::string::npos) return "用户名不能含有单引号（'）。";
  if (HasControlChar(password)) return "密码不能含有控制字符。";
  if (password != confirm) return "两次输入的密码不一致。";
  return std::nullopt;
}

void MountRegistration(httplib::Server& server, Store& store) {
  // A pattern that matches the path in any mix of letter cases, such as /reg.asp or /REG.ASP; the
  // escaped dot matches only a literal dot.
  const char* path = "/[Rr][Ee][Gg]\\.[Aa][Ss][Pp]";
  server.Get(path, Guarded(store, ShowForm));
  server.Post(path, Guarded(store, Register));
}

}  // namespace seo5::sandbox
