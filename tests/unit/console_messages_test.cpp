// The box a Status makes: its caption and icon follow the code, its text is the message in
// GBK, and an ok Status shows none.
#include <gtest/gtest.h>

#include "console/messages.h"
#include "recording_ui.h"
#include "text/gbk.h"

namespace seo5::testing {
namespace {

TEST(ConsoleMessages, AStatusBoxTakesItsCaptionAndIconFromTheCode) {
  const std::string text = "已更新 1 个关键词，2 个未更新：\n关键词“手机”未能查询排名";
  struct Case {
    Status status;
    const char* caption;  // UTF-8
    MessageIcon icon;
  };
  const Case cases[] = {
      {Status::NotMeasured(text), "提示", MessageIcon::kInformation},
      {Status::CouldNotRead(text), "错误", MessageIcon::kError},
      {Status::CannotConnect(text), "错误", MessageIcon::kError},
      {Status::Blocked(text), "错误", MessageIcon::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.ToString());
    RecordingUi ui;
    ShowStatus(ui, c.status);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, Gbk(text));
    EXPECT_EQ(ui.boxes[0].caption, Gbk(c.caption));
    EXPECT_EQ(ui.boxes[0].icon, c.icon);
  }
  RecordingUi ui;
  ShowStatus(ui, Status::Ok());
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace seo5::testing
