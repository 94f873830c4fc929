// The sandbox's database of an older seed is brought up to date when it is opened, and
// keeps what its accounts did.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "backend.h"
#include "sqlite_db.h"
#include "text/fields.h"

namespace seo5::sandbox {
namespace {

std::string StampOf(Backend& backend, const std::string& user) {
  std::vector<std::string> fields = SplitFields(backend.Query("GetAgentStyle_SoftV5", "'" + user + "'"), "[*]");
  return fields.size() == 11 ? fields[2] : "<no style row>";
}

TEST(SandboxSeed, ADatabaseOfTheFirstSeedGetsTheBrandedAgents) {
  std::string dir = (std::filesystem::temp_directory_path() / "seo5-seed-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string path = dir + "/sandbox.db";
  { Backend fresh(path); }
  {
    // What the first seed left, with a rank an account measured meanwhile.
    Database db(path);
    db.Exec("DELETE FROM users WHERE agent_id <> 1; DELETE FROM agents WHERE id <> 1;"
            " UPDATE agents SET style_stamp = '20261201' WHERE id = 1;"
            " UPDATE keywords SET rank = 7 WHERE id = 501; PRAGMA user_version = 1;");
  }
  {
    Backend upgraded(path);
    EXPECT_EQ(StampOf(upgraded, "demo"), "");
    EXPECT_EQ(StampOf(upgraded, "xingchen"), "20261212");
    EXPECT_EQ(StampOf(upgraded, "haichuan"), "20261213");
  }
  {
    Database db(path);
    Statement rank(db, "SELECT rank FROM keywords WHERE id = 501");
    ASSERT_TRUE(rank.Step());
    EXPECT_EQ(rank.Int(0), 7);
    Statement version(db, "PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Int(0), 2);
  }
  { Backend again(path); EXPECT_EQ(StampOf(again, "xingchen"), "20261212"); }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace seo5::sandbox
