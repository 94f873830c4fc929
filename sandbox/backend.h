// Backend: the service's two pages, "GetGrid.asp" (named queries) and "SetGrid.asp"
// (named updates), over the Store.
//
// A request is a form body "SN=<envelope of the name>&SP=<envelope of the parameter
// list>"; the answer is the envelope of the reply text, with HTTP status 200 whatever
// the outcome. Replies: "0" for anything refused or not understood (an unknown
// operation, a malformed envelope or form, a parameter list of the wrong shape, wrong
// credentials, nothing found); "1" for an accepted update; "-1" when the database
// itself fails; otherwise rows joined by "[#]" of fields joined by "[*]".
//
// Queries and their parameter lists (text values quoted, numbers bare):
//   CheckUser             'user','pass hash','V5'            -> account id, user, agent id
//   GetAgentStyle_SoftV5  'user'                             -> the agent's 11 style fields
//   GetZIRANKeyByIdV5, GetSugZIRANKeyByIdV5, GetXGKeyByIdV5
//                         'user','pass hash','V5','job id'   -> rows: row id, word, target
//   GetAllKeyV5           'user','pass hash','V5',type       -> rows: id, keyword, site
// Updates:
//   UpZRKeyPM, UpSugZRKeyPM, UpXGKeyPM   'row id',rank
//   UpKeyPM500V5                         'id list','rank list',type
//
// Texts on the wire are GBK; the store keeps UTF-8.
// Threading: every method may be called from any thread (the Store serialises).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace httplib {
class Server;
}

namespace seo5::sandbox {

class Backend {
 public:
  // Opens the database (creating and seeding a new one). Throws SqliteError.
  explicit Backend(const std::string& db_path);

  // The reply text of a named query or update; `params` is GBK as sent.
  std::string Query(const std::string& name, const std::string& params);
  std::string Update(const std::string& name, const std::string& params);

  // The response body of each page for a request body.
  std::string AnswerGetGrid(std::string_view form_body);
  std::string AnswerSetGrid(std::string_view form_body);

  // Serves the two pages on `server` (POST "/GetGrid.asp" and "/SetGrid.asp"). The
  // Backend must outlive the server's use of the handlers. Bodies are read through the
  // content reader, so their size is bounded by the server's Listener, not by
  // cpp-httplib's small form limit.
  void Mount(httplib::Server& server);

  Store& store() { return store_; }
  std::vector<Upload> Uploads() { return store_.Uploads(); }

 private:
  Store store_;
};

// The values of the fields SN and SP of a form body, each present exactly once and
// percent-decoded; false when either is missing or repeated. Other fields are ignored.
bool ParseGatewayForm(std::string_view body, std::string* sn, std::string* sp);

// The text sealed in `hex` by EnvelopeEncrypt; nullopt when it is not a whole envelope
// (hex digits only, 32 for every 8 bytes of padded text) or does not open.
std::optional<std::string> OpenEnvelope(std::string_view hex);

}  // namespace seo5::sandbox
