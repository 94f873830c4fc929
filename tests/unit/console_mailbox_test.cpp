// The command mailbox: when a poller takes a request, and what it does with the page
// when it does not.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/log.h"

namespace seo5 {
namespace {

using testing::ConsoleTest;
using testing::MemoryPage;
using DispatchTest = ConsoleTest;

// The statistics command needs no network, so it shows the mailbox rules plainly.
class MailboxTest : public ConsoleTest {
 protected:
  // Sets up an idle flag, rank 1 in FirstPM and value 1000 in zhishu, and fills DayNum with a
  // sentinel, so any write by the command shows. With value 1000 at rank 1 the estimate is 333, as
  // in the ClickEstimate table.
  void SetUp() override {
    ConsoleTest::SetUp();
    page_.AddInput("szs", "0");
    page_.AddInput("FirstPM", "1");
    page_.AddInput("zhishu", "1000");
    page_.AddInput("DayNum", "old");
  }
};

TEST_F(MailboxTest, OnlyExactlyOneIsARequest) {
  // Each value differs from "1" only by whitespace, a leading zero, another digit or a word. None
  // is taken: the flag, DayNum and the event list all stay as they were.
  for (const char* value : {" 1", "1 ", "01", "2", "", "0", "1\n", "\t1", "l", "true"}) {
    SCOPED_TRACE(std::string("'") + value + "'");
    page_.SetValue("szs", value);
    console_.Tick(Poller::kTmr4);
    EXPECT_EQ(page_.value("szs"), value);
    EXPECT_EQ(page_.value("DayNum"), "old");
    EXPECT_TRUE(page_.events().empty());
  }
  EXPECT_TRUE(ui_.boxes.empty());

  // Only the exact text "1" is a request. It yields three events in order: take, value, end.
  page_.SetValue("szs", "1");
  console_.Tick(Poller::kTmr4);
  EXPECT_EQ(page_.value("szs"), "0");
  EXPECT_EQ(page_.value("DayNum"), "333");
  ASSERT_EQ(page_.events().size(), 3u);
  EXPECT_EQ(page_.events()[0].op, "take");  // the flag is down before the work
  EXPECT_EQ(page_.events()[1].op, "value");
  EXPECT_EQ(page_.events()[2].op, "end");  // and the page is told when it is over
  EXPECT_TRUE(page_.events()[2].landed);

  // The take reset the flag to "0", so this tick finds nothing and adds no event.
  console_.Tick(Poller::kTmr4);  // one request runs once
  EXPECT_EQ(page_.events().size(), 3u);
}

TEST_F(MailboxTest, AbsentFlagDoesNothing) {
  // With its flag removed, ticking every poller in kPollers raises no event, box or message.
  page_.Remove("szs");
  for (Poller poller : kPollers) console_.Tick(poller);
  EXPECT_TRUE(page_.events().empty());
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(MailboxTest, FlagOnAnElementThatIsNoInputFieldIsNoRequest) {
  // The flag exists as an element that is not an input field, so even a value of "1" is ignored
  // and left untouched.
  page_.AddElement("szs");
  page_.at("szs").value = "1";
  console_.Tick(Poller::kTmr4);
  EXPECT_EQ(page_.at("szs").value, "1");
  EXPECT_EQ(page_.value("DayNum"), "old");
  EXPECT_TRUE(page_.events().empty());
}

TEST_F(MailboxTest, RequestRaisedWhileBusyIsTakenOnTheFirstIdleTick) {
  // While the page reports busy, the flag stays raised. busy_checks counts one check per tick,
  // three in all.
  page_.busy = true;
  page_.SetValue("szs", "1");
  for (int i = 0; i < 3; ++i) console_.Tick(Poller::kTmr4);
  EXPECT_EQ(page_.value("szs"), "1");
  EXPECT_TRUE(page_.events().empty());
  EXPECT_EQ(page_.busy_checks, 3);

  page_.busy = false;
  console_.Tick(Poller::kTmr4);
  EXPECT_EQ(page_.value("szs"), "0");
  EXPECT_EQ(page_.value("DayNum"), "333");
}

// A parameter field that is absent, or no input field, ends the request once its flag is
// taken: no message (a message every tick would never end), nothing written.
TEST_F(MailboxTest, AbsentParameterFieldEndsTheRequestQuietly) {
  // Two passes: first the parameter field is missing, then it is an element that is not an input
  // field. ClearEvents restarts the count each pass. The second tick shows that the ended request
  // does not come back.
  for (bool as_other_element : {false, true}) {
    SCOPED_TRACE(as_other_element);
    page_.Remove("zhishu");
    if (as_other_element) page_.AddElement("zhishu", "1000");
    page_.SetValue("szs", "1");
    page_.ClearEvents();
    console_.Tick(Poller::kTmr4);
    console_.Tick(Poller::kTmr4);
    EXPECT_EQ(page_.value("szs"), "0");
    EXPECT_EQ(page_.value("DayNum"), "old");
    ASSERT_EQ(page_.events().size(), 2u);
    EXPECT_EQ(page_.events()[0].op, "take");
    EXPECT_EQ(page_.events()[1].op, "end");
  }
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(MailboxTest, ErrorInACommandIsShownAndThePollersGoOn) {
  // An empty rank makes the command throw ClickEstimate's invalid_argument text. It appears in an
  // error box with the caption 错误, and the flag stays down, so the box is not shown again.
  page_.SetValue("FirstPM", "");
  page_.SetValue("szs", "1");
  console_.Tick(Poller::kTmr4);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "'' is not a valid integer value");
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
  EXPECT_EQ(page_.value("szs"), "0");  // not repeated

  // The next valid request runs as usual and adds no box.
  page_.SetValue("FirstPM", "1");
  page_.SetValue("szs", "1");
  console_.Tick(Poller::kTmr4);
  EXPECT_EQ(page_.value("DayNum"), "333");
  EXPECT_EQ(ui_.boxes.size(), 1u);
}

TEST_F(MailboxTest, LogsOneLinePerCommandRun) {
  page_.SetValue("szs", "1");
  ::testing::internal::CaptureStderr();
  // Log lines go to stderr only between this call and SetLogStream(nullptr). The line names the
  // poller by its timer name.
  SetLogStream(stderr);
  console_.Tick(Poller::kTmr4);
  console_.Tick(Poller::kTmr4);  // no request: no line
  SetLogStream(nullptr);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "seo5 console: tmr4Timer: daily clicks 333\n");
}

// Every poller looks at its own flag only. The page has no parameter fields here, so each
// request ends right after its flag is taken.
TEST_F(DispatchTest, EachPollerTakesItsOwnFlag) {
  struct Case {
    Poller poller;
    const char* flag;
  } cases[] = {
      {Poller::kTmr1, "sb"},      {Poller::kTmr2, "Gx_ZiRan"},        {Poller::kTmr3, "Gx_Xg"},
      {Poller::kTmr4, "szs"},     {Poller::kTmrSugZr, "Gx_SugZiRan"}, {Poller::kTmr5, "sugsb"},
      {Poller::kTmrNxl, "nxlsb"},
  };
  // Batch handlers are recorded for the four batch pollers. None is called in the loop, because no
  // "Id" field exists.
  std::vector<std::string> batch_requests;
  auto record = [&](Page&, Ui&, const std::string& request) { batch_requests.push_back(request); };
  for (Poller poller : {Poller::kTmr2, Poller::kTmr3, Poller::kTmrSugZr, Poller::kTmr6})
    console_.SetBatchHandler(poller, record);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // Every pass raises all flags again and keeps ExeType at "0", so only the ticked poller's flag
    // can drop.
    for (const Case& other : cases) page_.AddInput(other.flag, "1");
    page_.AddInput("ExeType", "0");
    console_.Tick(c.poller);
    for (const Case& other : cases)
      EXPECT_EQ(page_.value(other.flag), other.flag == c.flag ? "0" : "1") << other.flag;
  }
  EXPECT_TRUE(batch_requests.empty());  // "Id" was absent
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(SearchTargets().empty());
  EXPECT_TRUE(SuggestionTargets().empty());

  // For kTmr6 the request is the ExeType value itself, and it is passed to the handler as is.
  page_.SetValue("ExeType", "2");
  console_.Tick(Poller::kTmr6);
  EXPECT_EQ(batch_requests, std::vector<std::string>{"2"});
}

// A batch poller with no handler takes nothing and does not even check busy, so busy_checks stays
// 0.
TEST_F(DispatchTest, BatchPollerWithoutItsCommandLeavesTheRequestInThePage) {
  page_.AddInput("Gx_ZiRan", "1");
  page_.AddInput("Id", "7,8");
  console_.Tick(Poller::kTmr2);
  EXPECT_EQ(page_.value("Gx_ZiRan"), "1");
  EXPECT_TRUE(page_.events().empty());
  EXPECT_EQ(page_.busy_checks, 0);

  std::vector<std::string> seen;
  // The handler receives the console's own page and UI, plus the raw text of the Id field.
  console_.SetBatchHandler(Poller::kTmr2, [&](Page& page, Ui& ui, const std::string& ids) {
    EXPECT_EQ(&page, &page_);
    EXPECT_EQ(&ui, &ui_);
    seen.push_back(ids);
  });
  console_.Tick(Poller::kTmr3);  // another poller's command is still missing
  console_.Tick(Poller::kTmr2);
  EXPECT_EQ(page_.value("Gx_ZiRan"), "0");
  EXPECT_EQ(seen, std::vector<std::string>{"7,8"});

  // Setting the handler back to nullptr restores the no-handler behaviour: the raised flag stays
  // in the page.
  console_.SetBatchHandler(Poller::kTmr2, nullptr);
  page_.SetValue("Gx_ZiRan", "1");
  console_.Tick(Poller::kTmr2);
  EXPECT_EQ(page_.value("Gx_ZiRan"), "1");
}

// Only batch pollers accept a handler. The others reject it with invalid_argument.
TEST_F(DispatchTest, OnlyBatchPollersTakeACommand) {
  auto handler = [](Page&, Ui&, const std::string&) {};
  for (Poller poller : {Poller::kTmr1, Poller::kTmr4, Poller::kTmr5, Poller::kTmrNxl})
    EXPECT_THROW(console_.SetBatchHandler(poller, handler), std::invalid_argument);
}

TEST_F(DispatchTest, ModeFieldStartsItsJobOnceUntilTheJobResetsIt) {
  page_.AddInput("ExeType", "3");
  console_.Tick(Poller::kTmr6);  // no command yet: the request waits
  EXPECT_EQ(page_.value("ExeType"), "3");

  std::vector<std::string> jobs;
  // The handler ticks kTmr6 again before resetting ExeType to "0". jobs stays {"3"}, which shows
  // the mode is not started a second time while its job runs.
  console_.SetBatchHandler(Poller::kTmr6, [&](Page& page, Ui&, const std::string& mode) {
    jobs.push_back(mode);
    console_.Tick(Poller::kTmr6);  // an event pump before the job has started
    page.SetElementValue("ExeType", GbkText("0"));
  });
  console_.Tick(Poller::kTmr6);
  console_.Tick(Poller::kTmr6);
  EXPECT_EQ(jobs, std::vector<std::string>{"3"});
  EXPECT_EQ(page_.value("ExeType"), "0");

  // A busy page, a missing field, or a field that is not an input field each keep a raised mode
  // from starting.
  page_.busy = true;
  page_.SetValue("ExeType", "1");
  console_.Tick(Poller::kTmr6);
  EXPECT_EQ(jobs.size(), 1u);
  page_.busy = false;
  page_.Remove("ExeType");
  console_.Tick(Poller::kTmr6);
  EXPECT_EQ(jobs.size(), 1u);
  page_.AddElement("ExeType");
  page_.at("ExeType").value = "1";
  console_.Tick(Poller::kTmr6);
  EXPECT_EQ(jobs.size(), 1u);
}

TEST_F(DispatchTest, BatchCommandThatThrowsIsShownAndTheNextRequestRuns) {
  page_.AddInput("Gx_Xg", "1");
  page_.AddInput("Id", "1");
  int runs = 0;
  // Only the first run throws. Its text "boom" becomes an error box, and the flag is raised again
  // by hand for the second run, which ends quietly.
  console_.SetBatchHandler(Poller::kTmr3, [&](Page&, Ui&, const std::string&) {
    if (++runs == 1) throw std::runtime_error("boom");
  });
  console_.Tick(Poller::kTmr3);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "boom");
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  page_.SetValue("Gx_Xg", "1");
  console_.Tick(Poller::kTmr3);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ui_.boxes.size(), 1u);
}

}  // namespace
}  // namespace seo5
