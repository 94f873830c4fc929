#include "seed.h"

#include <string>

#include "service/cipher.h"

namespace seo5::sandbox {
namespace {

// 1: the first seed. 2: the demo agent without branding (an empty stamp), two branded
// agents with an account each.
constexpr int kSchemaVersion = 2;

// Run as one multi-statement script through Database::Exec, and only when user_version is 0. The
// plain CREATE statements would fail on a file that already has these tables, and that failure
// rolls the whole transaction back. The CHECK on jobs.kind lists the same three names that
// JobKindName produces.
constexpr char kSchema[] = R"sql(
CREATE TABLE agents(
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL,            -- passed to the registration page
  name TEXT NOT NULL,
  picture_path TEXT NOT NULL,   -- login picture, relative to the server's base URL
  style_stamp TEXT NOT NULL,    -- changes whenever the branding changes
  title TEXT NOT NULL,
  site TEXT NOT NULL,           -- web site without the scheme
  contact TEXT NOT NULL,
  icon_path TEXT NOT NULL,
  notice TEXT NOT NULL,
  skin_path TEXT NOT NULL);
CREATE TABLE users(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  pass_hash TEXT NOT NULL,      -- double MD5, upper-case hex; never the password
  agent_id INTEGER NOT NULL REFERENCES agents(id));
CREATE TABLE jobs(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  kind TEXT NOT NULL CHECK(kind IN ('natural', 'suggestion', 'dropdown')),
  name TEXT NOT NULL);
CREATE TABLE job_rows(
  id INTEGER PRIMARY KEY,
  job_id INTEGER NOT NULL REFERENCES jobs(id),
  word TEXT NOT NULL,           -- keyword, or guide word of a dropdown job
  target TEXT NOT NULL,         -- site, or target words joined by '|'
  rank INTEGER NOT NULL DEFAULT 0,
  ranked_at TEXT);
CREATE TABLE keywords(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  type INTEGER NOT NULL,
  keyword TEXT NOT NULL,
  site TEXT NOT NULL,
  rank INTEGER NOT NULL DEFAULT 0,
  ranked_at TEXT);
CREATE TABLE uploads(
  id INTEGER PRIMARY KEY,
  operation TEXT NOT NULL,
  row_ids TEXT NOT NULL,
  ranks TEXT NOT NULL,
  type INTEGER NOT NULL DEFAULT 0,
  received_at TEXT NOT NULL,    -- UTC
  received_ms INTEGER NOT NULL);
CREATE INDEX job_rows_by_job ON job_rows(job_id);
CREATE INDEX keywords_by_user ON keywords(user_id, type);
)sql";

// Fields follow the column order of the agents table. The explicit id is what SeedUser::agent_id
// refers to.
struct SeedAgent {
  int64_t id;
  const char* uid;
  const char* name;
  const char* picture_path;
  const char* style_stamp;
  const char* title;
  const char* site;
  const char* contact;
  const char* icon_path;
  const char* notice;
  const char* skin_path;
};

// Holds the plain password; InsertUser writes only PasswordHash of it into pass_hash.
struct SeedUser {
  int64_t id;
  const char* name;
  const char* password;
  int64_t agent_id;
};

struct SeedJob {
  int64_t id;
  int64_t user_id;
  const char* kind;
  const char* name;
};

// word and target feed job_rows directly; rank and ranked_at are left to their column defaults.
struct SeedRow {
  int64_t id;
  int64_t job_id;
  const char* word;
  const char* target;
};

// type splits one account's keywords into separate lists, which Store::Keywords reads one type at
// a time.
struct SeedKeyword {
  int64_t id;
  int64_t user_id;
  int64_t type;
  const char* keyword;
  const char* site;
};

// The demo agent hands out no branding (its stamp is empty), so the demo account logs in
// without a restart; the other two do, with the files of sandbox/branding/<uid>/.
constexpr SeedAgent kAgents[] = {
    {1, "1001", "示范代理", "skins/1001/NLogin.jpg", "", "百度排名优化助手 V5",
     "www.example.com", "客服QQ：800000001", "skins/1001/Icon.ico",
     "欢迎使用百度排名优化助手！演示账号仅供体验。", "skins/1001/skins.skn"},
    {2, "1002", "星辰网络", "skins/1002/NLogin.jpg", "20261212", "星辰排名助手",
     "www.xingchen.example", "客服QQ：800000002", "skins/1002/Icon.ico",
     "星辰网络：专注百度排名优化，客服QQ 800000002。", "skins/1002/skins.skn"},
    {3, "1003", "海川科技", "skins/1003/NLogin.jpg", "20261213", "海川优化大师",
     "www.haichuan.example", "客服QQ：800000003", "skins/1003/Icon.ico",
     "海川科技：排名稳定，服务贴心。", "skins/1003/skins.skn"},
};

// Users 1 and 2 belong to agent 1. The version-1 upgrade inserts only users whose agent_id is not
// 1, so it adds just users 3 and 4.
const SeedUser kUsers[] = {
    {1, kDemoUser, kDemoPassword, 1},
    {2, kTrialUser, kTrialPassword, 1},
    {3, kBrandedUser, kBrandedPassword, 2},
    {4, kBrandedUser2, kBrandedPassword2, 3},
};

// Ids come from the seed.h constants, so kRows below and the tests refer to the same jobs.
const SeedJob kJobs[] = {
    {kDemoNaturalJob, 1, "natural", "官网主词"},     {kDemoNaturalJob2, 1, "natural", "产品词"},
    {kDemoSuggestionJob, 1, "suggestion", "推荐词"}, {kDemoDropdownJob, 1, "dropdown", "下拉词"},
    {kTrialNaturalJob, 2, "natural", "试用任务"},
};

// Row ids are grouped per job (1xx natural, 2xx suggestion, 3xx dropdown, 9xx trial). A dropdown
// row's target holds several words joined by '|'.
constexpr SeedRow kRows[] = {
    {101, kDemoNaturalJob, "手机", "www.example.com"},
    {102, kDemoNaturalJob, "智能手机", "www.example.com"},
    {103, kDemoNaturalJob, "手机报价", "shop.example.com"},
    {111, kDemoNaturalJob2, "笔记本电脑", "www.example.net"},
    {112, kDemoNaturalJob2, "二手车", "www.example.org"},
    {201, kDemoSuggestionJob, "手机推荐", "www.example.com"},
    {202, kDemoSuggestionJob, "笔记本电脑推荐", "www.example.net"},
    {301, kDemoDropdownJob, "手机", "手机壳|手机报价|手机大全"},
    {302, kDemoDropdownJob, "笔记本", "笔记本电脑|笔记本推荐"},
    {901, kTrialNaturalJob, "旅游", "www.example.org"},
};

// User 1 has type-1 ids 501..505 and type-2 ids 601..603, matching kFirstType1Keyword and
// kFirstType2Keyword. User 2 has the single type-1 keyword 951.
constexpr SeedKeyword kKeywords[] = {
    {501, 1, 1, "手机", "www.example.com"},        {502, 1, 1, "智能手机", "www.example.com"},
    {503, 1, 1, "笔记本电脑", "www.example.net"},  {504, 1, 1, "二手车", "www.example.org"},
    {505, 1, 1, "旅游攻略", "travel.example.com"}, {601, 1, 2, "手机壳", "shop.example.com"},
    {602, 1, 2, "手机报价", "shop.example.com"},   {603, 1, 2, "笔记本推荐", "www.example.net"},
    {951, 2, 1, "旅游", "www.example.org"},
};

int SchemaVersion(Database& db) {
  Statement s(db, "PRAGMA user_version");
  return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

// Binds the eleven fields in column order 1..11. The temporary Statement is finalized at the end
// of the full expression.
void InsertAgent(Database& db, const SeedAgent& a) {
  {
    Statement(db,
              "INSERT INTO agents(id, uid, name, picture_path, style_stamp, title, site, contact,"
              " icon_path, notice, skin_path) VALUES(?,?,?,?,?,?,?,?,?,?,?)")
        .Bind(1, a.id)
        .Bind(2, a.uid)
        .Bind(3, a.name)
        .Bind(4, a.picture_path)
        .Bind(5, a.style_stamp)
        .Bind(6, a.title)
        .Bind(7, a.site)
        .Bind(8, a.contact)
        .Bind(9, a.icon_path)
        .Bind(10, a.notice)
        .Bind(11, a.skin_path)
        .Run();
  }
}

// The hash is computed here from the seed password, so the database holds only PasswordHash's
// output.
void InsertUser(Database& db, const SeedUser& u) {
  {
    Statement(db, "INSERT INTO users(id, name, pass_hash, agent_id) VALUES(?,?,?,?)")
        .Bind(1, u.id)
        .Bind(2, u.name)
        .Bind(3, PasswordHash(u.password))
        .Bind(4, u.agent_id)
        .Run();
  }
}

// Inserts in reference order (agents, users, jobs, rows, keywords), so every referenced id exists
// before a row points at it. Each row prepares and finalizes its own Statement.
void InsertSeed(Database& db) {
  for (const SeedAgent& a : kAgents) InsertAgent(db, a);
  for (const SeedUser& u : kUsers) InsertUser(db, u);
  for (const SeedJob& j : kJobs) {
    Statement(db, "INSERT INTO jobs(id, user_id, kind, name) VALUES(?,?,?,?)")
        .Bind(1, j.id)
        .Bind(2, j.user_id)
        .Bind(3, j.kind)
        .Bind(4, j.name)
        .Run();
  }
  for (const SeedRow& r : kRows) {
    Statement(db, "INSERT INTO job_rows(id, job_id, word, target) VALUES(?,?,?,?)")
        .Bind(1, r.id)
        .Bind(2, r.job_id)
        .Bind(3, r.word)
        .Bind(4, r.target)
        .Run();
  }
  for (const SeedKeyword& k : kKeywords) {
    Statement(db, "INSERT INTO keywords(id, user_id, type, keyword, site) VALUES(?,?,?,?,?)")
        .Bind(1, k.id)
        .Bind(2, k.user_id)
        .Bind(3, k.type)
        .Bind(4, k.keyword)
        .Bind(5, k.site)
        .Run();
  }
}

}  // namespace

void CreateAndSeed(Database& db) {
  // This check runs without a lock and only lets an up-to-date database skip the transaction; the
  // decision itself is made again below.
  if (SchemaVersion(db) == kSchemaVersion) return;
  // IMMEDIATE takes the write lock at once, so a second opener waits (the connection's busy
  // timeout) instead of seeding the same file twice.
  db.Exec("BEGIN IMMEDIATE");
  try {
    // Checked again under the write lock: two sandboxes may open one new file at once.
    int found = SchemaVersion(db);
    // For version 1, existing users, jobs, rows, keywords and uploads are left untouched; only
    // agent 1's stamp changes and the newer agents and users are added.
    if (found == 1) {
      // A database of the first seed: the demo agent loses its branding, the branded
      // agents and their accounts come in; everything the accounts did stays.
      db.Exec("UPDATE agents SET style_stamp = '' WHERE id = 1");
      for (const SeedAgent& a : kAgents)
        if (a.id != 1) InsertAgent(db, a);
      for (const SeedUser& u : kUsers)
        if (u.agent_id != 1) InsertUser(db, u);
      db.Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
      // Setting found to the current version makes the error check and the fresh-seed block below
      // both skip.
      found = kSchemaVersion;
    }
    // Any other version throws, and the catch below rolls back. For example, a file at version 3
    // gives "the database has schema version 3, this sandbox knows version 2".
    if (found != 0 && found != kSchemaVersion)
      throw SqliteError("the database has schema version " + std::to_string(found) +
                        ", this sandbox knows version " + std::to_string(kSchemaVersion));
    // Only an empty database (version 0) gets the schema, the seed and the version stamp, all
    // inside the same transaction.
    if (found == 0) {
      db.Exec(kSchema);
      InsertSeed(db);
      db.Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    }
    db.Exec("COMMIT");
  } catch (...) {
    db.Exec("ROLLBACK");
    throw;
  }
}

}  // namespace seo5::sandbox
