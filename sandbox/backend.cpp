/*
 * Serves two POST pages, GetGrid.asp for queries and SetGrid.asp for updates, over a Store. Each
 * form body must carry exactly one SN and one SP field, and each field must be a hex envelope.
 * These open into an operation name and a parameter list. The name is looked up in the table for
 * its page, and the parsed values must match that operation's shape before it runs against the
 * store. The reply is either rows joined with "[#]" and "[*]" and converted to GBK, or "0"
 * (refused or no rows), "1" (accepted) or "-1" (failed). It is always sealed back into an
 * envelope, refusals included.
 */
#include "backend.h"

#include <httplib.h>

#include <cstdio>
#include <optional>

#include "listener.h"
#include "param_list.h"
#include "service/cipher.h"
#include "text/gbk.h"

namespace seo5::sandbox {
namespace {

constexpr char kRefused[] = "0";
constexpr char kAccepted[] = "1";
constexpr char kFailed[] = "-1";
constexpr char kVersionTag[] = "V5";

using Params = std::vector<Param>;
using Row = std::vector<std::string>;  // UTF-8 fields

// An operation: its name, the shape of its parameter list ('q' a quoted text, 'n' a bare
// integer, one letter per value) and what it does.
struct Operation {
  const char* name;
  const char* shape;
  std::string (*run)(Store& store, const Params& params);
};

// Both the count and each value's kind must match the shape. For shape "qn", the list ('7',3)
// passes, while ('7','3') or a single value is refused. This check is what lets the operations
// index p[0] to p[3] without bounds checks.
bool HasShape(const Params& params, std::string_view shape) {
  if (params.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (params[i].quoted != (shape[i] == 'q')) return false;
  return true;
}

// Rows in the reply form, converted to the wire's GBK.
std::string Reply(const std::vector<Row>& rows) {
  // An empty result is sent as "0", the same text as a refusal, so a client cannot tell no rows
  // from a refused request.
  if (rows.empty()) return kRefused;
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += "[#]";
    for (size_t f = 0; f < rows[r].size(); ++f) {
      if (f > 0) out += "[*]";
      out += Utf8ToGbk(rows[r][f]);
    }
  }
  return out;
}

// The account named by the first three values ('user','pass hash','V5').
std::optional<Account> Authenticate(Store& store, const Params& p) {
  // p[2] must be the version tag. The user name arrives in GBK and is converted to UTF-8. The
  // password hash is passed to the store unconverted.
  if (p[2].text != kVersionTag) return std::nullopt;
  return store.FindAccount(GbkToUtf8(p[0].text), p[1].text);
}

std::string CheckUser(Store& store, const Params& p) {
  std::optional<Account> account = Authenticate(store, p);
  if (!account) return kRefused;
  return Reply({{std::to_string(account->id), account->name, account->agent_uid}});
}

std::string GetAgentStyle(Store& store, const Params& p) {
  std::optional<Row> style = store.AgentStyle(GbkToUtf8(p[0].text));
  return style ? Reply({*style}) : kRefused;
}

std::string FetchJob(Store& store, const Params& p, JobKind kind) {
  std::optional<Account> account = Authenticate(store, p);
  // The job id arrives as quoted text and must parse as an integer, otherwise the request is
  // refused even when the account is valid.
  std::optional<int64_t> job_id = ParseInteger(p[3].text);
  if (!account || !job_id) return kRefused;
  std::vector<Row> rows;
  for (const JobRow& r : store.JobRows(account->id, *job_id, kind))
    rows.push_back({std::to_string(r.id), r.word, r.target});
  return Reply(rows);
}

std::string GetZiRanJob(Store& store, const Params& p) {
  return FetchJob(store, p, JobKind::kNatural);
}
std::string GetSugZiRanJob(Store& store, const Params& p) {
  return FetchJob(store, p, JobKind::kSuggestion);
}
std::string GetXiaLaJob(Store& store, const Params& p) {
  return FetchJob(store, p, JobKind::kDropdown);
}

std::string GetAllKeys(Store& store, const Params& p) {
  std::optional<Account> account = Authenticate(store, p);
  if (!account) return kRefused;
  std::vector<Row> rows;
  // Unlike the job fetches, the fourth value here is a bare integer ('n' in the shape), so its
  // parsed value is used directly.
  for (const Keyword& k : store.Keywords(account->id, p[3].value))
    rows.push_back({std::to_string(k.id), k.keyword, k.site});
  return Reply(rows);
}

std::string UploadRowRank(Store& store, const Params& p, JobKind kind, const char* operation) {
  std::optional<int64_t> row_id = ParseInteger(p[0].text);
  int64_t rank = p[1].value;
  // Any negative rank or unparsable row id is refused before the store is touched. Otherwise the
  // store's own result picks "1" or "0".
  if (!row_id || rank < 0) return kRefused;
  return store.RecordRowRank(kind, operation, *row_id, rank) ? kAccepted : kRefused;
}

std::string UpZiRanRank(Store& store, const Params& p) {
  return UploadRowRank(store, p, JobKind::kNatural, "UpZRKeyPM");
}
std::string UpSugZiRanRank(Store& store, const Params& p) {
  return UploadRowRank(store, p, JobKind::kSuggestion, "UpSugZRKeyPM");
}
std::string UpXiaLaRank(Store& store, const Params& p) {
  return UploadRowRank(store, p, JobKind::kDropdown, "UpXGKeyPM");
}

// 'id list','rank list',type: the id list comes first on the wire.
std::string UpKeywordRanks(Store& store, const Params& p) {
  std::optional<std::vector<int64_t>> ids = ParseIntegerList(p[0].text);
  std::optional<std::vector<int64_t>> ranks = ParseIntegerList(p[1].text);
  if (!ids || !ranks) return kRefused;
  // A single negative rank refuses the whole upload. The raw list texts go to the store alongside
  // the parsed lists.
  for (int64_t rank : *ranks)
    if (rank < 0) return kRefused;
  bool ok = store.RecordKeywordRanks(*ids, *ranks, p[2].value, p[0].text, p[1].text);
  return ok ? kAccepted : kRefused;
}

constexpr Operation kQueries[] = {
    {"CheckUser", "qqq", CheckUser},
    {"GetAgentStyle_SoftV5", "q", GetAgentStyle},
    {"GetZIRANKeyByIdV5", "qqqq", GetZiRanJob},
    {"GetSugZIRANKeyByIdV5", "qqqq", GetSugZiRanJob},
    {"GetXGKeyByIdV5", "qqqq", GetXiaLaJob},
    {"GetAllKeyV5", "qqqn", GetAllKeys},
};

constexpr Operation kUpdates[] = {
    {"UpZRKeyPM", "qn", UpZiRanRank},
    {"UpSugZRKeyPM", "qn", UpSugZiRanRank},
    {"UpXGKeyPM", "qn", UpXiaLaRank},
    {"UpKeyPM500V5", "qqn", UpKeywordRanks},
};

// Scans the table linearly by name. An unknown name, an unparsable list or a wrong shape all give
// "0". Only SqliteError becomes "-1" and is logged; any other exception leaves this function.
template <size_t N>
std::string Run(const Operation (&table)[N], Store& store, const std::string& name,
                const std::string& params) {
  for (const Operation& op : table) {
    if (name != op.name) continue;
    std::optional<Params> values = ParseParamList(params);
    if (!values || !HasShape(*values, op.shape)) return kRefused;
    try {
      return op.run(store, *values);
    } catch (const SqliteError& e) {
      std::fprintf(stderr, "seo5-sandbox: %s failed: %s\n", op.name, e.what());
      return kFailed;
    }
  }
  return kRefused;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An envelope is hex digits only, 32 of them for every 8 bytes of padded text. The
// cipher alone would let an odd last character or a cut-off block through.
bool IsEnvelope(std::string_view hex) {
  // Example: 64 digits pass, while 40 are refused because 40 % 32 = 8. Digits of either case are
  // accepted.
  if (hex.size() % 32 != 0) return false;
  for (char c : hex)
    if (!IsHexDigit(c)) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Reached only for 'A' to 'F', because callers test IsHexDigit first.
  return c - 'A' + 10;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // '+' becomes a space and "%XX" becomes one byte. A '%' without two hex digits after it is
    // kept as it stands, so "a%2Bb+c" gives "a+b c", while "a%zz" stays "a%zz".
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
               IsHexDigit(text[i + 2])) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Opens the request and runs it; the reply text, before sealing.
template <typename Runner>
std::string Answer(std::string_view form_body, Runner run) {
  std::string sn, sp;
  // A malformed form or either envelope failing to open yields "0". The caller still seals it, so
  // the client always gets an envelope back.
  if (!ParseGatewayForm(form_body, &sn, &sp)) return kRefused;
  std::optional<std::string> name = OpenEnvelope(sn);
  std::optional<std::string> params = OpenEnvelope(sp);
  if (!name || !params) return kRefused;
  return run(*name, *params);
}

std::string Seal(const std::string& reply) {
  try {
    // EnvelopeEncrypt refuses only a text ending in a zero byte, so the fallback "-1" always
    // seals.
    return EnvelopeEncrypt(reply);
  } catch (const CipherError&) {
    // Only a reply ending in a zero byte can get here; no stored text does.
    return EnvelopeEncrypt(kFailed);
  }
}

}  // namespace

std::optional<std::string> OpenEnvelope(std::string_view hex) {
  // The shape check runs first, so odd lengths and cut-off blocks are refused before decryption.
  // Any CipherError from decryption is also turned into nullopt.
  if (!IsEnvelope(hex)) return std::nullopt;
  try {
    return EnvelopeDecrypt(hex);
  } catch (const CipherError&) {
    return std::nullopt;
  }
}

bool ParseGatewayForm(std::string_view body, std::string* sn, std::string* sp) {
  // Pairs without '=' are skipped. Keys are percent-decoded before comparison, so "S%4E=…" counts
  // as SN. A repeated key keeps its last value but makes the result false. An empty body gives
  // false.
  int sn_count = 0, sp_count = 0;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = PercentDecode(pair.substr(0, eq));
    if (key == "SN") {
      ++sn_count;
      *sn = PercentDecode(pair.substr(eq + 1));
    } else if (key == "SP") {
      ++sp_count;
      *sp = PercentDecode(pair.substr(eq + 1));
    }
  }
  return sn_count == 1 && sp_count == 1;
}

Backend::Backend(const std::string& db_path) : store_(db_path) {}

// Queries and updates have separate tables, so an update name sent to GetGrid.asp is refused, and
// a query name sent to SetGrid.asp is refused too.
std::string Backend::Query(const std::string& name, const std::string& params) {
  return Run(kQueries, store_, name, params);
}

std::string Backend::Update(const std::string& name, const std::string& params) {
  return Run(kUpdates, store_, name, params);
}

std::string Backend::AnswerGetGrid(std::string_view form_body) {
  return Seal(Answer(form_body, [this](const std::string& name, const std::string& params) {
    return Query(name, params);
  }));
}

std::string Backend::AnswerSetGrid(std::string_view form_body) {
  return Seal(Answer(form_body, [this](const std::string& name, const std::string& params) {
    return Update(name, params);
  }));
}

void Backend::Mount(httplib::Server& server) {
  // Bodies go through the content reader: the plain handlers would have cpp-httplib
  // refuse any form body over 8 KiB.
  auto page = [](auto answer) {
    return [answer](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
      // A body that cannot be read gets status 400 and no content. No envelope is sent in that
      // case.
      if (!ReadBody(req, reader)) {
        res.status = 400;
        return;
      }
      res.set_content(answer(req.body), "text/plain");
    };
  };
  server.Post("/GetGrid.asp",
              page([this](const std::string& body) { return AnswerGetGrid(body); }));
  server.Post("/SetGrid.asp",
              page([this](const std::string& body) { return AnswerSetGrid(body); }));
}

}  // namespace seo5::sandbox
