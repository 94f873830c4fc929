#include "console/time_token.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace seo5 {
namespace {

constexpr int64_t kMsPerDay = 86400 * 1000LL;
// Far enough for any clock, near enough that the count stays inside 64 bits.
constexpr int kLastYear = 100'000'000;

// Multiples of 4 in 1..n, for n >= 0.
int64_t MultiplesOfFourUpTo(int64_t n) { return n / 4; }

// Days of the years 1970..year-1, every year divisible by 4 a leap year.
int64_t DaysBeforeYear(int year) {
  if (year <= 1970) return 0;
  int64_t years = year - 1970;
  int64_t leap = MultiplesOfFourUpTo(year - 1) - MultiplesOfFourUpTo(1969);
  return 365 * years + leap;
}

std::mt19937& Generator() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

UtcDateTime UtcNow() {
  using namespace std::chrono;
  auto now = time_point_cast<milliseconds>(system_clock::now());
  auto day = floor<days>(now);
  year_month_day date{day};
  hh_mm_ss<milliseconds> time{now - day};
  UtcDateTime at;
  at.year = static_cast<int>(date.year());
  at.month = static_cast<int>(static_cast<unsigned>(date.month()));
  at.day = static_cast<int>(static_cast<unsigned>(date.day()));
  at.hour = static_cast<int>(time.hours().count());
  at.minute = static_cast<int>(time.minutes().count());
  at.second = static_cast<int>(time.seconds().count());
  at.millisecond = static_cast<int>(time.subseconds().count());
  return at;
}

int DaysInMonth(int month, int year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return year % 4 == 0 ? 29 : 28;
    default:
      return 0;
  }
}

std::string RandomFromAlphabet(const std::string& alphabet, int count) {
  if (count <= 0 || alphabet.empty()) return std::string();
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out += alphabet[pick(Generator())];
  return out;
}

std::string MakeTimeTokenAt(const UtcDateTime& at) {
  int year = at.year < kLastYear ? at.year : kLastYear;
  int64_t days = DaysBeforeYear(year) + (at.day - 1);
  for (int month = 1; month < at.month && month <= 12; ++month) days += DaysInMonth(month, year);
  int64_t ms = days * kMsPerDay + at.hour * 3600000LL + at.minute * 60000LL + at.second * 1000LL +
               at.millisecond;
  // The fields come from the clock; a count below zero could only come from nonsense
  // fields, and the token has no sign.
  if (ms < 0) ms = 0;
  return std::to_string(ms) + RandomFromAlphabet("0123456789", 5);
}

std::string MakeTimeToken() { return MakeTimeTokenAt(UtcNow()); }

}  // namespace seo5
