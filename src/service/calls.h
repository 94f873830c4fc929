// The named operations of the back-end, each a thin wrapper that builds the parameter
// list exactly as the back-end parses it, makes one request, and for list calls loads
// the rows into a grid.
//
// Parameter lists: text values in single quotes, numbers bare, joined by ",", nothing
// escaped (the back-end refuses values holding a quote).
// Ownership: the calls that take a client use the caller's; GetAllKeyV5 and UpKeyPM500V5
// make their own for the one request.
// Texts: what a person typed or the back-end stored (user names, job and row ids) crosses
// in as GbkText; ranks and the password hash are ASCII this program makes, std::string.
// Threading: any thread; the Get*ById calls touch the caller's grid,
// so on the grid owner's thread. None shows a message: a failure is returned as the
// gateway's Status (gateway.h) and its caller tells the user on the UI thread.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "service/gateway.h"
#include "text/gbk_text.h"
#include "text/string_grid.h"

namespace seo5 {

// Login check: true when the service knows the user with this password hash (it answers
// the user's fields), false when it refuses them. A user name holding the parameter
// list's quote or separator is refused without a request.
Result<bool> CheckUser(HttpClient& client, const GbkText& user, const std::string& pass_hash);

// The agent style row (11 fields), for the caller to load into its grid on the grid's
// thread (LoadReplyIntoGrid). kBadInput, without a request, for a user name holding the
// parameter list's quote or separator.
Result<GridReply> GetAgentStyleV5(HttpClient& client, const GbkText& user);

// Job fetches with the session's credentials: rows (row id, keyword or guide word, site
// or target words) appended to `grid`. The job id is sent trimmed.
Result<GridLoad> GetZIRANKeyById(HttpClient& client, StringGrid& grid, const GbkText& job_id);
Result<GridLoad> GetSugZIRANKeyById(HttpClient& client, StringGrid& grid, const GbkText& job_id);
Result<GridLoad> GetXGKeyById(HttpClient& client, StringGrid& grid, const GbkText& job_id);

// Upload of one measured rank ("0" = not found) for a stored row: true when taken.
Result<bool> UpZRKeyPM(HttpClient& client, const GbkText& row_id, const std::string& rank);
Result<bool> UpSugZRKeyPM(HttpClient& client, const GbkText& row_id, const std::string& rank);
Result<bool> UpXGKeyPM(HttpClient& client, const GbkText& row_id, const std::string& rank);

// Every keyword of the account of one type: one row per keyword (id, keyword, site).
Result<GridReply> GetAllKeyV5(int type);
// The same query on the caller's client (which may watch a stop flag).
Result<GridReply> GetAllKeyV5(HttpClient& client, int type);

// Uploads the comma-separated lists accumulated so far. Takes the rank list first but
// sends the id list first, as the back-end expects. Returns the back-end's verdict.
Result<bool> UpKeyPM500V5(const std::string& rank_list, const GbkText& id_list, int type);
// The same upload on the caller's client (which may watch a stop flag).
Result<bool> UpKeyPM500V5(HttpClient& client, const std::string& rank_list, const GbkText& id_list,
                          int type);

// The parameter lists, exposed for tests and tools.
std::string Quoted(const std::string& value);
// Whether `value` can stand in a parameter list as one quoted value: not empty, and
// without the list's quote "'" or separator ",", which would change the list's meaning.
bool FitsParamList(const std::string& value);
std::string SessionParams(const std::string& job_id);

}  // namespace seo5
