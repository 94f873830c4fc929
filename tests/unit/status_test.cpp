// Status and Result<T>: codes and messages, values that move, and the contract that a
// failure has no value to read.
#include "text/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace seo5 {
namespace {

// Each factory sets its code and builds ToString from a lower-case label, ": " and the message; an
// empty message leaves the label alone, so Stopped("") prints "stopped" with no colon.
TEST(Status, EachFactoryMakesItsCodeWithItsMessage) {
  using C = Status::Code;
  struct Case {
    Status status;
    C code;
    const char* text;
  } cases[] = {
      {Status::CannotConnect("no host"), C::kCannotConnect, "cannot connect: no host"},
      {Status::TooSlow("30 s"), C::kTooSlow, "too slow: 30 s"},
      {Status::Refused("answered -1"), C::kRefused, "refused: answered -1"},
      {Status::Blocked("check page"), C::kBlocked, "blocked: check page"},
      {Status::CouldNotRead("HTTP 500"), C::kCouldNotRead, "could not read: HTTP 500"},
      {Status::NotMeasured("page 3"), C::kNotMeasured, "not measured: page 3"},
      {Status::Stopped("closed"), C::kStopped, "stopped: closed"},
      {Status::Corrupt("bad envelope"), C::kCorrupt, "corrupt: bad envelope"},
      {Status::BadInput("a quote"), C::kBadInput, "bad input: a quote"},
      {Status::CannotWrite("disk full"), C::kCannotWrite, "cannot write: disk full"},
      {Status::Stopped(""), C::kStopped, "stopped"},
  };
  // No factory here can make an ok status, whatever its message.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.text;
    EXPECT_EQ(c.status.code(), c.code) << c.text;
    EXPECT_EQ(c.status.ToString(), c.text);
  }
}

// Equality compares code and message together: TooSlow("a") differs from TooSlow("b") and from
// Refused("a").
TEST(Status, DefaultIsOkAndEqualityTakesCodeAndMessage) {
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status(), Status::Ok());
  EXPECT_EQ(Status().ToString(), "ok");
  EXPECT_EQ(Status::TooSlow("a"), Status::TooSlow("a"));
  EXPECT_NE(Status::TooSlow("a"), Status::TooSlow("b"));
  EXPECT_NE(Status::TooSlow("a"), Status::Refused("a"));
}

// The message is kept as raw bytes, with no re-encoding of multi-byte UTF-8.
TEST(Status, MessageKeepsUtf8Bytes) {
  Status s = Status::Refused("\xe9\x94\x99\xe8\xaf\xaf");  // 错误
  EXPECT_EQ(s.message(), "\xe9\x94\x99\xe8\xaf\xaf");
}

// A Result built from a value is ok, its status is ok, * and -> reach the value, and value_or
// ignores its fallback.
TEST(Result, SuccessHoldsTheValueAndAnOkStatus) {
  Result<std::string> r = std::string("rows");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.status().ok());
  EXPECT_EQ(*r, "rows");
  EXPECT_EQ(r->size(), 4u);
  EXPECT_EQ(r.value_or("x"), "rows");
}

// A Result built from a failing Status hands that same Status back, and value_or returns the
// fallback, here 7.
TEST(Result, FailureHoldsItsStatusAndGivesTheFallback) {
  Result<int> r = Status::Corrupt("bad");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status(), Status::Corrupt("bad"));
  EXPECT_EQ(r.value_or(7), 7);
}

// A move-only value must be taken out through an rvalue Result; std::move(r).value() moves the
// pointer out rather than copying it.
TEST(Result, MovesValuesThatCannotBeCopied) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
  std::unique_ptr<int> taken = std::move(r).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);

  // The 1000-character strings are too long for the small-string buffer, so only a move keeps the
  // same heap buffer; a copy would give a different data() pointer.
  Result<std::vector<std::string>> big = std::vector<std::string>(3, std::string(1000, 'x'));
  const char* data = (*big)[0].data();
  std::vector<std::string> moved = *std::move(big);
  EXPECT_EQ(moved[0].data(), data) << "the value was copied, not moved";
}

// The threadsafe style re-runs the test binary for each death test instead of only forking, so the
// checks still hold if the process has other threads running. The death message carries the
// failure's own text after the fixed phrase.
TEST(ResultDeathTest, ReadingTheValueOfAFailureStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Result<int> failed = Status::TooSlow("no answer");
  EXPECT_DEATH((void)failed.value(), "value of a failed Result.*too slow: no answer");
  EXPECT_DEATH((void)*failed, "value of a failed Result");
  const Result<std::string> text = Status::Refused("no");
  EXPECT_DEATH((void)text->size(), "value of a failed Result");
}

// A Result built from an ok Status would have neither a value nor an error, so building one stops
// the program.
TEST(ResultDeathTest, AnOkStatusCannotStandForAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH({ Result<int> r = Status::Ok(); }, "made from an ok Status");
}

}  // namespace
}  // namespace seo5
