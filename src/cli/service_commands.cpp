// The service-link commands of seo5-cli: the envelope, the password hash, and raw named
// queries and updates against a back-end.
//
//   seo5-cli envelope encrypt TEXT | envelope decrypt HEX
//   seo5-cli passhash TEXT
//   seo5-cli query  [--server URL] [--timeout SECONDS] NAME PARAMS    prints the reply
//   seo5-cli update [--server URL] [--timeout SECONDS] NAME PARAMS    prints true or false
//
// TEXT, PARAMS and the printed replies are UTF-8; the cipher and the wire see GBK.
// --timeout is the most a request may take (the client's default otherwise, 120 s).
// A query that fails is looked into so that "the service refused", "the service could
// not be reached" and "the service answered too slowly" end differently: the last two are
// errors (exit 1) with a message. An update prints false (exit 0) only when the service
// answered "0", its refusal; an HTTP error, an unreadable reply, no answer at all, too
// slow an answer, or the service's own failure ("-1") is an error with a message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "config/config.h"
#include "platform/http_client.h"
#include "service/cipher.h"
#include "service/gateway.h"
#include "text/gbk.h"

namespace seo5::cli {
namespace {

extern const Command kEnvelope;
extern const Command kPassHash;
extern const Command kQuery;
extern const Command kUpdate;

// Replies and opened envelopes are text from outside: controls are escaped.
void PrintLine(const std::string& utf8) { std::printf("%s\n", TerminalText(utf8).c_str()); }

// The GBK form of a command-line text; nullopt (after a message) when it is not UTF-8.
std::optional<std::string> ArgumentToGbk(const std::string& utf8, const char* what) {
  std::optional<std::string> gbk = DecodeUtf8ToGbk(utf8);
  if (!gbk) Fail(std::string(what) + " is not valid UTF-8");
  return gbk;
}

int RunEnvelope(const std::vector<std::string>& args) {
  if (args.size() != 2)
    return WrongArguments(kEnvelope, {"encrypt or decrypt", args.empty() || args[0] != "decrypt" ? "TEXT" : "HEX"}, args);
  if (args[1].empty()) return EmptyArgument(kEnvelope, args[0] == "decrypt" ? "HEX" : "TEXT");
  try {
    if (args[0] == "encrypt") {
      std::optional<std::string> text = ArgumentToGbk(args[1], "TEXT");
      if (!text) return 1;
      PrintLine(EnvelopeEncrypt(*text));
      return 0;
    }
    if (args[0] == "decrypt") {
      PrintLine(GbkToUtf8(EnvelopeDecrypt(args[1])));
      return 0;
    }
  } catch (const CipherError& e) {
    return Fail(e.what());
  }
  return Usage(kEnvelope);
}

int RunPassHash(const std::vector<std::string>& args) {
  if (args.size() != 1) return WrongArguments(kPassHash, {"TEXT"}, args);
  if (args[0].empty()) return EmptyArgument(kPassHash, "TEXT");
  std::optional<std::string> text = ArgumentToGbk(args[0], "TEXT");
  if (!text) return 1;
  PrintLine(PasswordHash(*text));
  return 0;
}

struct Request {
  std::string name;    // GBK
  std::string params;  // GBK
  HttpLimits limits;
};

// --timeout's value: whole seconds from 1 to a day; nullopt otherwise.
std::optional<std::chrono::seconds> ParseTimeout(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  long seconds = std::strtol(text.c_str(), nullptr, 10);
  if (seconds < 1 || seconds > 86400) return std::nullopt;
  return std::chrono::seconds(seconds);
}

// Applies --server, reads --timeout and NAME PARAMS; a non-negative exit code when it
// cannot.
std::optional<Request> ParseRequest(const Command& command, const std::vector<std::string>& args,
                                    int* exit_code) {
  ParsedArgs parsed = ParseArgs(args, {"--server", "--timeout"}, {});
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    *exit_code = Usage(command);
    return std::nullopt;
  }
  if (parsed.positional.size() != 2) {
    *exit_code = WrongArguments(command, {"NAME", "PARAMS"}, parsed.positional);
    return std::nullopt;
  }
  const char* empty = parsed.positional[0].empty()                                   ? "NAME"
                      : parsed.positional[1].empty()                                 ? "PARAMS"
                      : parsed.Has("--server") && parsed.Value("--server").empty()   ? "--server"
                      : parsed.Has("--timeout") && parsed.Value("--timeout").empty() ? "--timeout"
                                                                                     : nullptr;
  if (empty) {
    *exit_code = EmptyArgument(command, empty);
    return std::nullopt;
  }
  if (parsed.Has("--server")) {
    std::string url = parsed.Value("--server");
    if (url.back() != '/') url += '/';
    config::SetServerUrl(url);
  }
  HttpLimits limits;
  if (parsed.Has("--timeout")) {
    std::optional<std::chrono::seconds> timeout = ParseTimeout(parsed.Value("--timeout"));
    if (!timeout) {
      PrintError("--timeout needs a whole number of seconds from 1 to 86400");
      *exit_code = Usage(command);
      return std::nullopt;
    }
    limits.total = *timeout;
  }
  std::optional<std::string> name = ArgumentToGbk(parsed.positional[0], "NAME");
  std::optional<std::string> params = ArgumentToGbk(parsed.positional[1], "PARAMS");
  if (!name || !params) {
    *exit_code = 1;
    return std::nullopt;
  }
  return Request{*name, *params, limits};
}

// The error for an exchange with `page` that no server answered in time, or nullopt
// when one did (it refused, or its answer was an HTTP error or unreadable).
std::optional<int> NoAnswer(const Status& failure, const char* page) {
  std::string url = config::ServerUrl() + page;
  switch (failure.code()) {
    case Status::Code::kCannotConnect:
      return Fail("cannot reach the service at " + url + ": " + failure.message());
    case Status::Code::kTooSlow:
      return Fail("the service at " + url + " answered too slowly: " + failure.message());
    default:
      return std::nullopt;
  }
}

int RunQuery(const std::vector<std::string>& args) {
  int exit_code = 0;
  std::optional<Request> request = ParseRequest(kQuery, args, &exit_code);
  if (!request) return exit_code;
  auto client = NewHttpClient();
  client->SetLimits(request->limits);
  Result<GridReply> reply = GetGrid(*client, request->name, request->params);
  if (reply.ok()) {
    PrintLine(GbkToUtf8(reply->text));
    return 0;
  }
  if (std::optional<int> failed = NoAnswer(reply.status(), "GetGrid.asp")) return *failed;
  PrintLine("-1");
  return Fail("the request to " + config::ServerUrl() +
              "GetGrid.asp failed (an HTTP error, an unreadable reply, or the service "
              "answered -1)");
}

// The error for an update that got no usable answer: what went wrong, and where. A
// refusal by status or by "-1" means the update was not made; an answer that cannot be
// read leaves it unknown.
int UpdateFailed(const Status& failure) {
  if (std::optional<int> failed = NoAnswer(failure, "SetGrid.asp")) return *failed;
  std::string page = config::ServerUrl() + "SetGrid.asp";
  if (failure.code() == Status::Code::kRefused)
    return Fail("the service at " + page + " " + failure.message() + "; the update was not made");
  return Fail("the reply of " + page + " cannot be read (" + failure.message() +
              "); whether the update was made is unknown");
}

int RunUpdate(const std::vector<std::string>& args) {
  int exit_code = 0;
  std::optional<Request> request = ParseRequest(kUpdate, args, &exit_code);
  if (!request) return exit_code;
  auto client = NewHttpClient();
  client->SetLimits(request->limits);
  Result<bool> taken = SetGrid(*client, request->name, request->params);
  if (!taken.ok()) return UpdateFailed(taken.status());
  // A refusal ("0") is the service's answer: a result, not an error.
  PrintLine(*taken ? "true" : "false");
  return 0;
}

const Command kEnvelope = {"envelope", "envelope encrypt TEXT | envelope decrypt HEX", RunEnvelope,
                           "seals TEXT as the service does, or opens a sealed HEX text"};
const Command kPassHash = {"passhash", "passhash TEXT", RunPassHash,
                           "prints the password hash the service stores for TEXT"};
const Command kQuery = {"query", "query [--server URL] [--timeout SECONDS] NAME PARAMS", RunQuery,
                        "runs the named query NAME with the parameter list PARAMS; prints "
                        "the reply"};
const Command kUpdate = {"update", "update [--server URL] [--timeout SECONDS] NAME PARAMS",
                         RunUpdate,
                         "runs the named update; prints true (accepted) or false (refused)"};

const bool kRegistered = RegisterCommand(kEnvelope) && RegisterCommand(kPassHash) &&
                         RegisterCommand(kQuery) && RegisterCommand(kUpdate);

}  // namespace
}  // namespace seo5::cli
