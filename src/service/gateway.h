// The grid gateway: named queries ("GetGrid.asp") and updates ("SetGrid.asp") of the
// back-end under config::ServerUrl(), every field sealed with the envelope.
//
// Service reply forms: "-1" failed, "0" nothing/refused, otherwise rows joined by "[#]"
// and fields by "[*]", unescaped.
// Threading: GetGrid/SetGrid from any thread, each call on its own client object.
// LoadReplyIntoGrid where the grid may be touched (its owner's thread). Nothing here
// shows a message: a failed list is returned, and the caller tells the user on its UI
// thread (ListFetchErrorText).
#pragma once

#include <string>

#include "platform/http_client.h"
#include "platform/ui.h"
#include "text/string_grid.h"

namespace seo5 {

inline constexpr char kGatewayUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; WindowsNT5.0; SV1; Maxthon)";

// The request body: "SN=" + envelope(name) + "&SP=" + envelope(params).
std::string GatewayBody(const std::string& name, const std::string& params);

// Runs query `name`; returns the decrypted reply, "-1" on any failure. Never throws.
std::string GetGrid(HttpClient& client, const std::string& name, const std::string& params);
// Runs update `name`; true exactly when the decrypted reply is "1". Never throws.
bool SetGrid(HttpClient& client, const std::string& name, const std::string& params);

// How one exchange with a page went, for callers that must tell "the service answered
// and refused" from "no answer came" (GetGrid and SetGrid fold both into "-1"/false).
struct GridAnswer {
  bool answered = false;  // a 2xx response whose body opened as an envelope
  std::string reply;      // the decrypted reply (GBK); empty unless answered
  int status = 0;         // the HTTP status; 0 when no response arrived
  // How the request failed (kNone when a 2xx response came, or when no request was made
  // because it could not be sealed): tells "no server answered" (kCannotConnect) from
  // "one answered, too slowly" (kTooSlow).
  HttpFailure failure = HttpFailure::kNone;
  std::string error;  // why there is no reply (UTF-8); empty when answered
};
// The same exchanges as GetGrid and SetGrid, reported whole. Never throw.
GridAnswer GetGridAnswer(HttpClient& client, const std::string& name, const std::string& params);
GridAnswer SetGridAnswer(HttpClient& client, const std::string& name, const std::string& params);

// What a list reply did to a grid.
enum class GridLoad {
  kRows,    // the reply held data (perhaps no rows): appended from the grid's last row on
  kNoRows,  // "0": the grid was reset to the caption row and one emptied row
  kFailed,  // "-1": the grid is as it was; the caller shows ListFetchErrorText
};
GridLoad LoadReplyIntoGrid(const std::string& reply, StringGrid& grid);

// "获取列表出错，请检查网络通讯是否正常。" (GBK): what the user is told, in an error box,
// about a list that could not be fetched.
std::string ListFetchErrorText();

}  // namespace seo5
