// The grid gateway: named queries ("GetGrid.asp") and updates ("SetGrid.asp") of the
// back-end under config::ServerUrl(), every field sealed with the envelope.
//
// Service reply forms: "-1" failed, "0" nothing/refused, otherwise rows joined by "[#]"
// and fields by "[*]", unescaped.
// Threading: GetGrid/SetGrid from any thread, each call on its own client object.
// LoadReplyIntoGrid where the grid may be touched (its owner's thread). Nothing here
// shows a message: a failure is returned as a Status, and the caller tells the user on
// its UI thread (ListFetchErrorText).
#pragma once

#include <string>
#include <vector>

#include "platform/http_client.h"
#include "text/status.h"
#include "text/string_grid.h"

namespace seo5 {

inline constexpr char kGatewayUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; WindowsNT5.0; SV1; Maxthon)";

// The request body: "SN=" + envelope(name) + "&SP=" + envelope(params).
std::string GatewayBody(const std::string& name, const std::string& params);

// What a query answered, read once here so that no caller reads the reply forms again.
struct GridReply {
  bool none = false;  // "0": the service has nothing to give (no rows, a login it refuses)
  std::string text;   // the reply as sent (GBK): rows joined by "[#]", fields by "[*]"
  // The rows of the reply, each still joined by "[*]"; none for `none`.
  std::vector<std::string> Rows() const;
};

// Reads a decrypted reply: "-1" (the service's own failure) is kRefused, "0" is `none`.
Result<GridReply> ReadReply(std::string decrypted);

// Runs query `name`. Failures: kCannotConnect or kTooSlow when no answer came in time,
// kStopped, kRefused for "-1" or an HTTP error status, kCorrupt for a reply that is not a
// sealed envelope, kCouldNotRead for a cut or overlong reply, kBadInput for a request that
// cannot be sealed. Never throws.
Result<GridReply> GetGrid(HttpClient& client, const std::string& name, const std::string& params);
// Runs update `name`: true for "1" (taken), false for "0" (the service refused: an answer,
// not an error). Failures as for GetGrid, and kCorrupt for any other reply. Never throws.
// value_or(false) is "taken".
Result<bool> SetGrid(HttpClient& client, const std::string& name, const std::string& params);

// What a list reply did to a grid.
enum class GridLoad {
  kRows,    // the reply held data (perhaps no rows): appended from the grid's last row on
  kNoRows,  // "0": the grid was reset to the caption row and one emptied row
};
// Loads a reply into `grid`; a failed reply passes through and leaves the grid as it was
// (the caller shows ListFetchErrorText).
Result<GridLoad> LoadReplyIntoGrid(const Result<GridReply>& reply, StringGrid& grid);

// "获取列表出错，请检查网络通讯是否正常。" (GBK): what the user is told, in an error box,
// about a list that could not be fetched.
std::string ListFetchErrorText();

}  // namespace seo5
