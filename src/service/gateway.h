// The grid gateway: named queries ("GetGrid.asp") and updates ("SetGrid.asp") of the
// back-end under config::ServerUrl(), every field sealed with the envelope.
//
// Service reply forms: "-1" failed, "0" nothing/refused, otherwise rows joined by "[#]"
// and fields by "[*]", unescaped.
// Threading: GetGrid/SetGrid from any thread, each call on its own client object.
// LoadReplyIntoGrid where the grid may be touched (its owner's thread); its message goes
// through `ui`, so it must run on the UI thread when the reply is "-1".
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

// Appends the rows of `reply` to `grid` from its last row on; see the definition for
// "0" and "-1". Returns true when the reply held data.
bool LoadReplyIntoGrid(const std::string& reply, StringGrid& grid, Ui& ui);

}  // namespace seo5
