// The service-link commands of seo5-cli: the envelope, the password hash, and raw named
// queries and updates against a back-end.
//
//   seo5-cli envelope encrypt TEXT | envelope decrypt HEX
//   seo5-cli passhash TEXT
//   seo5-cli query  [--server URL] NAME PARAMS    prints the reply
//   seo5-cli update [--server URL] NAME PARAMS    prints true or false
//
// TEXT, PARAMS and the printed replies are UTF-8; the cipher and the wire see GBK.
// A query whose reply is "-1" is followed by a look at the server so that "the service
// refused" and "the service could not be reached" end differently: the second is an
// error (exit 1) with a message. An update prints false (exit 0) only when the service
// answered "0", its refusal; an HTTP error, an unreadable reply, no answer at all, or
// the service's own failure ("-1") is an error with a message.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "cli/cli.h"
#include "cli/terminal_text.h"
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
  if (args.size() != 2) return Usage(kEnvelope);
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
  if (args.size() != 1) return Usage(kPassHash);
  if (args[0].empty()) return EmptyArgument(kPassHash, "TEXT");
  std::optional<std::string> text = ArgumentToGbk(args[0], "TEXT");
  if (!text) return 1;
  PrintLine(PasswordHash(*text));
  return 0;
}

// Whether anything answers HTTP at the server's base URL (any status will do). A GET of
// the base page has no effect on the service, unlike repeating the request.
bool ServerAnswers() {
  auto client = NewHttpClient();
  return client->Get(config::ServerUrl()).status != 0;
}

struct Request {
  std::string name;    // GBK
  std::string params;  // GBK
};

// Applies --server and reads NAME PARAMS; a non-negative exit code when it cannot.
std::optional<Request> ParseRequest(const Command& command, const std::vector<std::string>& args,
                                    int* exit_code) {
  ParsedArgs parsed = ParseArgs(args, {"--server"}, {});
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    *exit_code = Usage(command);
    return std::nullopt;
  }
  if (parsed.positional.size() != 2) {
    *exit_code = Usage(command);
    return std::nullopt;
  }
  const char* empty = parsed.positional[0].empty()                                 ? "NAME"
                      : parsed.positional[1].empty()                               ? "PARAMS"
                      : parsed.Has("--server") && parsed.Value("--server").empty() ? "--server"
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
  std::optional<std::string> name = ArgumentToGbk(parsed.positional[0], "NAME");
  std::optional<std::string> params = ArgumentToGbk(parsed.positional[1], "PARAMS");
  if (!name || !params) {
    *exit_code = 1;
    return std::nullopt;
  }
  return Request{*name, *params};
}

int Unreachable() { return Fail("cannot reach the service at " + config::ServerUrl()); }

int RunQuery(const std::vector<std::string>& args) {
  int exit_code = 0;
  std::optional<Request> request = ParseRequest(kQuery, args, &exit_code);
  if (!request) return exit_code;
  auto client = NewHttpClient();
  std::string reply = GetGrid(*client, request->name, request->params);
  if (reply != "-1") {
    PrintLine(GbkToUtf8(reply));
    return 0;
  }
  if (!ServerAnswers()) return Unreachable();
  PrintLine(reply);
  return Fail("the request to " + config::ServerUrl() +
              "GetGrid.asp failed (an HTTP error, an unreadable reply, or the service "
              "answered -1)");
}

// The error for an update that got no readable answer: what went wrong, and where.
int UpdateFailed(const GridAnswer& answer) {
  std::string page = config::ServerUrl() + "SetGrid.asp";
  if (answer.status == 0) return Fail("cannot reach the service at " + page + ": " + answer.error);
  if (answer.status < 200 || answer.status > 299)
    return Fail("the service at " + page + " answered HTTP " + std::to_string(answer.status) +
                "; the update was not made");
  return Fail("the reply of " + page + " cannot be read (" + answer.error +
              "); whether the update was made is unknown");
}

int RunUpdate(const std::vector<std::string>& args) {
  int exit_code = 0;
  std::optional<Request> request = ParseRequest(kUpdate, args, &exit_code);
  if (!request) return exit_code;
  auto client = NewHttpClient();
  GridAnswer answer = SetGridAnswer(*client, request->name, request->params);
  if (!answer.answered) return UpdateFailed(answer);
  if (answer.reply == "1") {
    PrintLine("true");
    return 0;
  }
  if (answer.reply == "0") {
    // The service answered and did not accept the update: a result, not an error.
    PrintLine("false");
    return 0;
  }
  if (answer.reply == "-1") return Fail("the service failed to make the update (it answered -1)");
  return Fail("the service answered '" + GbkToUtf8(answer.reply) +
              "', neither 1 (accepted) nor 0 (refused); whether the update was made is unknown");
}

const Command kEnvelope = {"envelope", "envelope encrypt TEXT | envelope decrypt HEX", RunEnvelope,
                           "seals TEXT as the service does, or opens a sealed HEX text"};
const Command kPassHash = {"passhash", "passhash TEXT", RunPassHash,
                           "prints the password hash the service stores for TEXT"};
const Command kQuery = {"query", "query [--server URL] NAME PARAMS", RunQuery,
                        "runs the named query NAME with the parameter list PARAMS; prints "
                        "the reply"};
const Command kUpdate = {"update", "update [--server URL] NAME PARAMS", RunUpdate,
                         "runs the named update; prints true (accepted) or false (refused)"};

const bool kRegistered = RegisterCommand(kEnvelope) && RegisterCommand(kPassHash) &&
                         RegisterCommand(kQuery) && RegisterCommand(kUpdate);

}  // namespace
}  // namespace seo5::cli
