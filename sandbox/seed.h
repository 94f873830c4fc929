// The schema of the sandbox database and the demo data a new database starts with.
//
// The demo data are a contract with the README, the tests and the console page: the
// names below are what they may rely on. Texts are UTF-8.
#pragma once

#include <cstdint>

#include "sqlite_db.h"

namespace seo5::sandbox {

inline constexpr char kDemoUser[] = "demo";
inline constexpr char kDemoPassword[] = "demo123";
// A second account, so that one account's jobs can be shown to be out of another's reach.
inline constexpr char kTrialUser[] = "trial";
inline constexpr char kTrialPassword[] = "trial123";
// Accounts of the two branded agents: their first login in a fresh folder caches the
// agent's style, downloads its picture, icon and skin, and restarts the client branded.
inline constexpr char kBrandedUser[] = "xingchen";  // agent 1002, icon of three images
inline constexpr char kBrandedPassword[] = "xc123456";
inline constexpr char kBrandedUser2[] = "haichuan";  // agent 1003, icon of one image
inline constexpr char kBrandedPassword2[] = "hc123456";

// Jobs of the demo account, by kind.
inline constexpr int64_t kDemoNaturalJob = 1;     // rows 101..103
inline constexpr int64_t kDemoNaturalJob2 = 2;    // rows 111..112
inline constexpr int64_t kDemoSuggestionJob = 3;  // rows 201..202
inline constexpr int64_t kDemoDropdownJob = 4;    // rows 301..302
inline constexpr int64_t kTrialNaturalJob = 9;    // row 901, trial account

// Keyword ids of the demo account: type 1 are 501..505, type 2 are 601..603.
inline constexpr int64_t kFirstType1Keyword = 501;
inline constexpr int64_t kFirstType2Keyword = 601;

// Creates the tables when the database has none and fills them with the demo data, in
// one transaction. A database that already has them is left alone.
void CreateAndSeed(Database& db);

}  // namespace seo5::sandbox
