// The console address and its time token.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "config/config.h"
#include "console/console.h"
#include "console/time_token.h"
#include "service/cipher.h"

namespace seo5 {
namespace {

// An empty string fails this check, so a token that came back empty cannot pass as digits.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The digit part of a token: all but the five random digits.
std::string Count(const std::string& token) { return token.substr(0, token.size() - 5); }

// Milliseconds since 1970 by the standard (Gregorian) calendar.
long long CalendarMs(const UtcDateTime& at) {
  using namespace std::chrono;
  // std::chrono counts days by the proleptic Gregorian calendar, with the century rule. For
  // example, 2000-01-01 is day 10957, and 10957 × 86400000 gives 946684800000.
  sys_days day = year{at.year} / at.month / at.day;
  auto ms = day.time_since_epoch() + hours{at.hour} + minutes{at.minute} + seconds{at.second} +
            milliseconds{at.millisecond};
  return duration_cast<milliseconds>(ms).count();
}

TEST(TimeToken, EpochIsZeroThenFiveRandomDigits) {
  // The token must be the single count digit "0" followed by five random digits, six characters in
  // all.
  std::string token = MakeTimeTokenAt(UtcDateTime{});
  ASSERT_EQ(token.size(), 6u) << token;
  EXPECT_EQ(token[0], '0');
  EXPECT_TRUE(AllDigits(token)) << token;
}

// These dates stop at 28 February 2100, the last day on which the every-fourth-year count still
// matches the Gregorian calendar.
TEST(TimeToken, CountsMillisecondsLikeTheCalendarUntil2100) {
  const UtcDateTime cases[] = {
      {1970, 1, 1, 0, 0, 0, 1},        {1970, 12, 31, 23, 59, 59, 999},
      {1972, 2, 29, 12, 0, 0, 0},      {1972, 3, 1, 0, 0, 0, 0},
      {2000, 1, 1, 0, 0, 0, 0},        {2000, 2, 29, 6, 7, 8, 9},
      {2024, 2, 29, 12, 34, 56, 789},  {2038, 1, 19, 3, 14, 8, 0},
      {2099, 12, 31, 23, 59, 59, 999}, {2100, 2, 28, 23, 59, 59, 999},
  };
  for (const UtcDateTime& at : cases) {
    SCOPED_TRACE(at.year);
    std::string token = MakeTimeTokenAt(at);
    EXPECT_TRUE(AllDigits(token)) << token;
    EXPECT_EQ(Count(token), std::to_string(CalendarMs(at)));
  }
  // This pins the 2000-01-01 count to a literal, so an error shared with CalendarMs cannot hide.
  EXPECT_EQ(Count(MakeTimeTokenAt({2000, 1, 1, 0, 0, 0, 0})), "946684800000");
}

// Every year divisible by 4 is a leap year here, as for the back-end: 2100 has a
// 29 February, so from 1 March 2100 on the count is one day ahead of the calendar.
TEST(TimeToken, CountsEveryFourthYearAsLeapYear) {
  // One day in milliseconds: 24 × 3600 × 1000.
  constexpr long long kDay = 86400000;
  // 29 February 2100 does not exist in the Gregorian calendar, so its count is 28 February plus
  // one day.
  EXPECT_EQ(Count(MakeTimeTokenAt({2100, 2, 29, 0, 0, 0, 0})),
            std::to_string(CalendarMs({2100, 2, 28, 0, 0, 0, 0}) + kDay));
  EXPECT_EQ(Count(MakeTimeTokenAt({2100, 3, 1, 0, 0, 0, 0})),
            std::to_string(CalendarMs({2100, 3, 1, 0, 0, 0, 0}) + kDay));
  // By 2201 both 2100 and 2200 have been counted as leap years, so the count is two days ahead.
  EXPECT_EQ(Count(MakeTimeTokenAt({2201, 1, 1, 0, 0, 0, 0})),
            std::to_string(CalendarMs({2201, 1, 1, 0, 0, 0, 0}) + 2 * kDay));
}

// Both ends of every year are checked. The tokens must contain no decimal point, exponent or sign,
// and the counts must rise strictly from one token to the next.
TEST(TimeToken, DigitsOnlyForEveryYearUpTo30000) {
  long long previous = -1;
  for (int year = 1970; year <= 30000; ++year) {
    for (UtcDateTime at :
         {UtcDateTime{year, 1, 1, 0, 0, 0, 0}, UtcDateTime{year, 12, 31, 23, 59, 59, 999}}) {
      std::string token = MakeTimeTokenAt(at);
      ASSERT_TRUE(AllDigits(token)) << year << ": " << token;
      ASSERT_EQ(token.find_first_of(".eE+-"), std::string::npos) << token;
      long long count = std::stoll(Count(token));
      ASSERT_GT(count, previous) << year;
      previous = count;
    }
  }
  // The last millisecond before 30000 by this count: 28030 years, 7007 of them leap.
  long long days = 28030LL * 365 + 7007 - 1;
  // Years 1970 to 29999 make 28030 years. The leap years run 1972, 1976, …, 29996, which is (29996
  // − 1972) / 4 + 1 = 7007. The last day starts at days × 86400000, and its last millisecond adds
  // 86399999.
  EXPECT_EQ(Count(MakeTimeTokenAt({29999, 12, 31, 23, 59, 59, 999})),
            std::to_string(days * 86400000 + 86399999));
}

TEST(TimeToken, NowIsThirteenDigitsAndFollowsTheClock) {
  using namespace std::chrono;
  long long before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  std::string token = MakeTimeToken();
  long long after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // 18 characters are a 13-digit millisecond count plus five random digits. The count has 13
  // digits between late 2001 and 2286.
  ASSERT_EQ(token.size(), 18u) << token;
  ASSERT_TRUE(AllDigits(token));
  long long count = std::stoll(Count(token));
  // The clock readings taken before and after the call bracket the count the token carries.
  EXPECT_GE(count, before);
  EXPECT_LE(count, after);
}

// The month comes first and the year second. Months outside 1 to 12 give 0.
TEST(DaysInMonth, FollowsTheTable) {
  const int expected[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(DaysInMonth(month, 2023), expected[month - 1]) << month;
    EXPECT_EQ(DaysInMonth(month, 2024), month == 2 ? 29 : expected[month - 1]) << month;
  }
  // 1900 is divisible by 4, so February has 29 days even though the Gregorian calendar gives it
  // 28.
  EXPECT_EQ(DaysInMonth(2, 1900), 29);  // every fourth year, no century rule
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(2, 2100), 29);
  EXPECT_EQ(DaysInMonth(2, 2101), 28);
  for (int month : {0, 13, -1, 100}) EXPECT_EQ(DaysInMonth(month, 2024), 0) << month;
}

TEST(RandomFromAlphabet, DrawsCountCharactersOfTheAlphabet) {
  // A count of zero or below, or an empty alphabet, gives an empty string.
  EXPECT_EQ(RandomFromAlphabet("0123456789", 0), "");
  EXPECT_EQ(RandomFromAlphabet("0123456789", -3), "");
  EXPECT_EQ(RandomFromAlphabet("", 5), "");
  EXPECT_EQ(RandomFromAlphabet("x", 4), "xxxx");
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    std::string text = RandomFromAlphabet("abc", 5);
    ASSERT_EQ(text.size(), 5u);
    ASSERT_EQ(text.find_first_not_of("abc"), std::string::npos) << text;
    seen.insert(text.begin(), text.end());
  }
  EXPECT_EQ(seen.size(), 3u);  // 1000 draws: missing one of three has odds below 1e-170
}

// TearDown resets the server URL and the session so that neither carries over into other tests.
class ConsoleUrlTest : public ::testing::Test {
 protected:
  void TearDown() override { config::ResetForTesting(); }
};

TEST_F(ConsoleUrlTest, CarriesOnlySealedLoginValuesAndAFreshToken) {
  config::SetServerUrl("http://service.example/");
  const std::string user = "alice";
  const std::string hash = PasswordHash("secret");
  config::SetSession(user, hash);
  std::string url = ConsoleUrl();

  // The user name, the password hash and the user type each pass through EnvelopeEncrypt. The T=
  // token comes last.
  std::string head = "http://service.example/index.asp?UserName=" + EnvelopeEncrypt(user) +
                     "&PassWord=" + EnvelopeEncrypt(hash) + "&UserType=" + EnvelopeEncrypt("V5") +
                     "&T=";
  ASSERT_EQ(url.substr(0, head.size()), head);
  std::string token = url.substr(head.size());
  EXPECT_EQ(token.size(), 18u);
  EXPECT_TRUE(AllDigits(token)) << token;
  // The plain login values must not appear anywhere after the '?'.
  std::string query = url.substr(url.find('?'));
  EXPECT_EQ(query.find(user), std::string::npos);
  EXPECT_EQ(query.find(hash), std::string::npos);
  EXPECT_EQ(query.find("V5"), std::string::npos);
  EXPECT_EQ(EnvelopeDecrypt(EnvelopeEncrypt(user)), user);

  // A 2 ms pause lets the millisecond count advance, so the second URL differs only in its token,
  // and that token's count is larger.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string later = ConsoleUrl();
  EXPECT_NE(later, url);
  EXPECT_EQ(later.substr(0, head.size()), head);
  EXPECT_LT(std::stoll(Count(token)), std::stoll(Count(later.substr(head.size()))));
}

}  // namespace
}  // namespace seo5
