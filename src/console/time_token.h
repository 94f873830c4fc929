// The time token of the console address, and the two calendar and random helpers it uses.
//
// Threading: any thread (the random generator is per thread).
// Failure: nothing here throws.
#pragma once

#include <string>

namespace seo5 {

// A moment in UTC, broken down as the clock reports it.
struct UtcDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The current moment.
UtcDateTime UtcNow();

// 31, 30, or for February 29 in years divisible by 4 and 28 otherwise (no century rule);
// 0 for a month outside 1..12.
int DaysInMonth(int month, int year);

// `count` characters, each drawn with equal chance from the bytes of `alphabet`. A count
// of 0 or less, or an empty alphabet, gives the empty text.
std::string RandomFromAlphabet(const std::string& alphabet, int count);

// The milliseconds from 1970-01-01 to `at`, counting every year divisible by 4 as a leap
// year (the back-end's own count: from 2100-03-01 on it runs one day ahead of the
// calendar), in decimal digits only, then five random digits. Years before 1970 count
// from the start of their own year. The count is kept in integers, never in a
// floating-point number that could print a point or an exponent, and is exact up to the
// year 100 000 000 (later years are taken as that one).
std::string MakeTimeTokenAt(const UtcDateTime& at);

// MakeTimeTokenAt(UtcNow()).
std::string MakeTimeToken();

}  // namespace seo5
