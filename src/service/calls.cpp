/*
 * Turns each back-end operation into a parameter list of quoted texts and bare numbers joined by
 * commas, and hands it to the gateway's GetGrid or SetGrid. Session calls start the list with
 * Credentials; job fetches load the reply into the caller's grid; rank uploads pair the quoted row
 * id with the bare rank. User names holding the list's quote or comma are stopped before any
 * request.
 */
#include "service/calls.h"

#include "config/config.h"
#include "service/gateway.h"
#include "text/fields.h"

namespace seo5 {
namespace {

// Already quoted, so it is appended as it stands at the end of each credential list.
constexpr char kVersionTag[] = "'V5'";

// Three values in order: quoted session user, quoted password hash, version tag; user a with hash
// H gives 'a','H','V5'.
std::string Credentials() {
  return Quoted(config::SessionUser()) + "," + Quoted(config::SessionPassHash()) + "," +
         kVersionTag;
}

// Shared body of the three Get*ById calls; only the operation name differs.
Result<GridLoad> FetchJob(HttpClient& client, StringGrid& grid, const char* name,
                          const GbkText& job_id) {
  return LoadReplyIntoGrid(GetGrid(client, name, SessionParams(job_id.bytes)), grid);
}

// The rank goes in bare, unquoted: row 12 with rank "3" gives '12',3.
std::string UploadParams(const GbkText& row_id, const std::string& rank) {
  return Quoted(row_id.bytes) + "," + rank;
}

// Whether `value` holds the parameter list's quote or separator.
bool HoldsListSyntax(const std::string& value) {
  // Any quote or comma anywhere in the value counts; an empty value passes.
  return value.find_first_of(",'") != std::string::npos;
}

}  // namespace

std::string Quoted(const std::string& value) { return "'" + value + "'"; }

// An empty value is refused here as well, though Quoted would turn it into ''.
bool FitsParamList(const std::string& value) {
  return !value.empty() && !HoldsListSyntax(value);
}

// Trims the job id before quoting it and appends it as the fourth value after the credentials.
std::string SessionParams(const std::string& job_id) {
  return Credentials() + "," + Quoted(Trim(job_id));
}

Result<bool> CheckUser(HttpClient& client, const GbkText& user, const std::string& pass_hash) {
  // A name holding the list's quote or separator would rewrite the list the back-end
  // parses; no account has such a name, so it is refused here without a request.
  if (HoldsListSyntax(user.bytes)) return false;
  Result<GridReply> reply = GetGrid(
      client, "CheckUser", Quoted(user.bytes) + "," + Quoted(pass_hash) + "," + kVersionTag);
  // A failed request passes its status on instead of being read as a refusal.
  if (!reply.ok()) return reply.status();
  // A known user comes back as its fields; anything shorter is a refusal.
  return !reply->none && SplitFields(reply->text, "[*]").size() >= 2;
}

Result<GridReply> GetAgentStyleV5(HttpClient& client, const GbkText& user) {
  if (HoldsListSyntax(user.bytes))
    return Status::BadInput("a user name that cannot stand in a parameter list");
  return GetGrid(client, "GetAgentStyle_SoftV5", Quoted(user.bytes));
}

Result<GridLoad> GetZIRANKeyById(HttpClient& client, StringGrid& grid, const GbkText& job_id) {
  return FetchJob(client, grid, "GetZIRANKeyByIdV5", job_id);
}

Result<GridLoad> GetSugZIRANKeyById(HttpClient& client, StringGrid& grid, const GbkText& job_id) {
  return FetchJob(client, grid, "GetSugZIRANKeyByIdV5", job_id);
}

Result<GridLoad> GetXGKeyById(HttpClient& client, StringGrid& grid, const GbkText& job_id) {
  return FetchJob(client, grid, "GetXGKeyByIdV5", job_id);
}

Result<bool> UpZRKeyPM(HttpClient& client, const GbkText& row_id, const std::string& rank) {
  return SetGrid(client, "UpZRKeyPM", UploadParams(row_id, rank));
}

Result<bool> UpSugZRKeyPM(HttpClient& client, const GbkText& row_id, const std::string& rank) {
  return SetGrid(client, "UpSugZRKeyPM", UploadParams(row_id, rank));
}

Result<bool> UpXGKeyPM(HttpClient& client, const GbkText& row_id, const std::string& rank) {
  return SetGrid(client, "UpXGKeyPM", UploadParams(row_id, rank));
}

// The client made here serves this one request only.
Result<GridReply> GetAllKeyV5(int type) {
  auto client = NewHttpClient();
  return GetAllKeyV5(*client, type);
}

Result<GridReply> GetAllKeyV5(HttpClient& client, int type) {
  return GetGrid(client, "GetAllKeyV5", Credentials() + "," + std::to_string(type));
}

Result<bool> UpKeyPM500V5(const std::string& rank_list, const GbkText& id_list, int type) {
  auto client = NewHttpClient();
  return UpKeyPM500V5(*client, rank_list, id_list, type);
}

Result<bool> UpKeyPM500V5(HttpClient& client, const std::string& rank_list, const GbkText& id_list,
                          int type) {
  // Sent as id list, rank list, then the type as a bare number.
  return SetGrid(client, "UpKeyPM500V5",
                 Quoted(id_list.bytes) + "," + Quoted(rank_list) + "," + std::to_string(type));
}

}  // namespace seo5
