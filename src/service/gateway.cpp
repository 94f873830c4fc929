#include "service/gateway.h"

#include "config/config.h"
#include "service/cipher.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

constexpr char kRowSeparator[] = "[#]";
constexpr char kFieldSeparator[] = "[*]";

void PrepareClient(HttpClient& client) {
  // The back-end expects to be called as if from the search page.
  client.SetReferer("http://" + config::SearchHost() + "/s");
  client.SetUserAgent(kGatewayUserAgent);
  client.SetContentType("application/x-www-form-urlencoded");
}

// One exchange with `page`: the decrypted reply, or why there is none.
Result<std::string> Exchange(HttpClient& client, const char* page, const std::string& name,
                             const std::string& params) {
  std::string body;
  try {
    body = GatewayBody(name, params);
  } catch (const CipherError& e) {
    return Status::BadInput(std::string("the request cannot be sealed: ") + e.what());
  }
  PrepareClient(client);
  HttpResult r = client.Post(config::ServerUrl() + page, body);
  // An error status means the page did not take the request.
  if (r.failure == HttpFailure::kStatus)
    return Status::Refused("answered HTTP " + std::to_string(r.status));
  if (!r.ok) return StatusOf(r);
  try {
    return EnvelopeDecrypt(r.body);
  } catch (const CipherError& e) {
    return Status::Corrupt(std::string("the reply is not a sealed envelope: ") + e.what());
  }
}

}  // namespace

std::string GatewayBody(const std::string& name, const std::string& params) {
  return "SN=" + EnvelopeEncrypt(name) + "&SP=" + EnvelopeEncrypt(params);
}

std::vector<std::string> GridReply::Rows() const {
  if (none) return {};
  return SplitFields(text, kRowSeparator);
}

Result<GridReply> ReadReply(std::string decrypted) {
  if (decrypted == "-1") return Status::Refused("answered -1 (the service's own failure)");
  GridReply reply;
  reply.none = decrypted == "0";
  reply.text = std::move(decrypted);
  return reply;
}

Result<GridReply> GetGrid(HttpClient& client, const std::string& name, const std::string& params) {
  Result<std::string> reply = Exchange(client, "GetGrid.asp", name, params);
  if (!reply.ok()) return reply.status();
  return ReadReply(*std::move(reply));
}

Result<bool> SetGrid(HttpClient& client, const std::string& name, const std::string& params) {
  Result<std::string> exchanged = Exchange(client, "SetGrid.asp", name, params);
  if (!exchanged.ok()) return exchanged.status();
  Result<GridReply> reply = ReadReply(*std::move(exchanged));
  if (!reply.ok()) return reply.status();
  if (reply->none) return false;
  if (reply->text == "1") return true;
  return Status::Corrupt("it answered '" + GbkToUtf8(reply->text) +
                         "', neither 1 (accepted) nor 0 (refused)");
}

std::string ListFetchErrorText() { return Gbk("获取列表出错，请检查网络通讯是否正常。"); }

Result<GridLoad> LoadReplyIntoGrid(const Result<GridReply>& reply, StringGrid& grid) {
  if (!reply.ok()) return reply.status();
  if (reply->none) {
    grid.SetRowCount(2);
    grid.ClearRow(1);
    return GridLoad::kNoRows;
  }
  for (const std::string& row : reply->Rows()) {
    int target = grid.RowCount() - 1;
    std::vector<std::string> fields = SplitFields(row, kFieldSeparator);
    // Fields beyond the grid's last column are dropped: no caller has a use for them, and
    // keeping them out of sight would only hide a mismatch between back-end and client.
    for (int col = 0; col < static_cast<int>(fields.size()) && col < grid.ColCount(); ++col)
      grid.SetCell(col, target, std::move(fields[col]));
    grid.SetRowCount(grid.RowCount() + 1);
  }
  return GridLoad::kRows;
}

}  // namespace seo5
