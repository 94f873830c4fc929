#include "service/gateway.h"

#include <optional>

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

// The decrypted reply of `page`, or nullopt for any failure on our side.
std::optional<std::string> Exchange(HttpClient& client, const char* page, const std::string& name,
                                    const std::string& params) {
  try {
    std::string body = GatewayBody(name, params);
    PrepareClient(client);
    HttpResult r = client.Post(config::ServerUrl() + page, body);
    if (!r.ok) return std::nullopt;
    return EnvelopeDecrypt(r.body);
  } catch (const CipherError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string GatewayBody(const std::string& name, const std::string& params) {
  return "SN=" + EnvelopeEncrypt(name) + "&SP=" + EnvelopeEncrypt(params);
}

std::string GetGrid(HttpClient& client, const std::string& name, const std::string& params) {
  return Exchange(client, "GetGrid.asp", name, params).value_or("-1");
}

bool SetGrid(HttpClient& client, const std::string& name, const std::string& params) {
  return Exchange(client, "SetGrid.asp", name, params).value_or("") == "1";
}

bool LoadReplyIntoGrid(const std::string& reply, StringGrid& grid, Ui& ui) {
  if (reply == "-1") {
    ui.MessageBox(Gbk("获取列表出错，请检查网络通讯是否正常。"), Gbk("错误"), MessageIcon::kError);
    return false;
  }
  if (reply == "0") {
    grid.SetRowCount(2);
    grid.ClearRow(1);
    return false;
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
  return true;
}

}  // namespace seo5
