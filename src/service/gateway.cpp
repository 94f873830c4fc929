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

GridAnswer Exchange(HttpClient& client, const char* page, const std::string& name,
                    const std::string& params) {
  GridAnswer answer;
  std::string body;
  try {
    body = GatewayBody(name, params);
  } catch (const CipherError& e) {
    answer.error = std::string("the request cannot be sealed: ") + e.what();
    return answer;
  }
  PrepareClient(client);
  HttpResult r = client.Post(config::ServerUrl() + page, body);
  answer.status = r.status;
  answer.failure = r.failure;
  if (!r.ok) {
    answer.error = r.error.empty() ? "the request failed" : r.error;
    return answer;
  }
  try {
    answer.reply = EnvelopeDecrypt(r.body);
    answer.answered = true;
  } catch (const CipherError& e) {
    answer.error = std::string("the reply is not a sealed envelope: ") + e.what();
  }
  return answer;
}

}  // namespace

std::string GatewayBody(const std::string& name, const std::string& params) {
  return "SN=" + EnvelopeEncrypt(name) + "&SP=" + EnvelopeEncrypt(params);
}

GridAnswer GetGridAnswer(HttpClient& client, const std::string& name, const std::string& params) {
  return Exchange(client, "GetGrid.asp", name, params);
}

GridAnswer SetGridAnswer(HttpClient& client, const std::string& name, const std::string& params) {
  return Exchange(client, "SetGrid.asp", name, params);
}

std::string GetGrid(HttpClient& client, const std::string& name, const std::string& params) {
  GridAnswer answer = GetGridAnswer(client, name, params);
  return answer.answered ? answer.reply : "-1";
}

bool SetGrid(HttpClient& client, const std::string& name, const std::string& params) {
  GridAnswer answer = SetGridAnswer(client, name, params);
  return answer.answered && answer.reply == "1";
}

std::string ListFetchErrorText() { return Gbk("获取列表出错，请检查网络通讯是否正常。"); }

GridLoad LoadReplyIntoGrid(const std::string& reply, StringGrid& grid) {
  if (reply == "-1") return GridLoad::kFailed;
  if (reply == "0") {
    grid.SetRowCount(2);
    grid.ClearRow(1);
    return GridLoad::kNoRows;
  }
  for (const std::string& row : SplitFields(reply, kRowSeparator)) {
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
