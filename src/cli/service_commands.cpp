// The service-link commands of seo5-cli: the envelope, the password hash, and raw named
// queries and updates against a back-end.
//
//   seo5-cli envelope encrypt TEXT | envelope decrypt HEX
//   seo5-cli passhash TEXT
//   seo5-cli query  [--server URL] NAME PARAMS    prints the reply
//   seo5-cli update [--server URL] NAME PARAMS    prints true or false
//
// TEXT, PARAMS and the printed replies are UTF-8; the cipher and the wire see GBK.
// A query whose reply is "-1", and an update that is not accepted, are followed by a
// look at the server so that "the service refused" and "the service could not be
// reached" end differently: the second is an error (exit 1) with a message.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "cli/cli.h"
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

void PrintLine(const std::string& utf8) { std::printf("%s\n", utf8.c_str()); }

// The GBK form of a command-line text; nullopt (after a message) when it is not UTF-8.
std::optional<std::string> ArgumentToGbk(const std::string& utf8, const char* what) {
  std::optional<std::string> gbk = DecodeUtf8ToGbk(utf8);
  if (!gbk) Fail(std::string(what) + " is not valid UTF-8");
  return gbk;
}

int RunEnvelope(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage(kEnvelope);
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
    std::fprintf(stderr, "seo5-cli: %s\n", parsed.error.c_str());
    *exit_code = Usage(command);
    return std::nullopt;
  }
  if (parsed.positional.size() != 2) {
    *exit_code = Usage(command);
    return std::nullopt;
  }
  if (parsed.Has("--server")) {
    std::string url = parsed.Value("--server");
    if (url.empty()) {
      *exit_code = Fail("--server needs a URL");
      return std::nullopt;
    }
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

int RunUpdate(const std::vector<std::string>& args) {
  int exit_code = 0;
  std::optional<Request> request = ParseRequest(kUpdate, args, &exit_code);
  if (!request) return exit_code;
  auto client = NewHttpClient();
  if (SetGrid(*client, request->name, request->params)) {
    PrintLine("true");
    return 0;
  }
  if (!ServerAnswers()) return Unreachable();
  // The service answered and did not accept the update: a result, not an error.
  PrintLine("false");
  return 0;
}

const Command kEnvelope = {"envelope", "envelope encrypt TEXT | envelope decrypt HEX", RunEnvelope};
const Command kPassHash = {"passhash", "passhash TEXT", RunPassHash};
const Command kQuery = {"query", "query [--server URL] NAME PARAMS", RunQuery};
const Command kUpdate = {"update", "update [--server URL] NAME PARAMS", RunUpdate};

const bool kRegistered = RegisterCommand(kEnvelope) && RegisterCommand(kPassHash) &&
                         RegisterCommand(kQuery) && RegisterCommand(kUpdate);

}  // namespace
}  // namespace seo5::cli
