/*
 * Implements Store over a single Database, with every public method taking mu_ first. Reads
 * prepare a Statement per call and copy each row into a plain struct. Writes that must be
 * all-or-nothing open a Transaction; any early return leaves it uncommitted, so its destructor
 * rolls back. Rank uploads update a job row or keywords and append an uploads record in the same
 * transaction, timed by Now. The private helpers AgentIdOf, UserExists and LogUpload take no lock
 * and rely on the caller already holding mu_.
 */
#include "store.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "seed.h"

namespace seo5::sandbox {
namespace {


// One instant in two forms: the text for reading in the shell and the millisecond count for
// arithmetic.
struct Instant {
  std::string text;  // UTC, "YYYY-MM-DD HH:MM:SS.mmm"
  int64_t ms = 0;
};

// Milliseconds are split into whole seconds for strftime and a three-digit remainder; an instant 5
// ms past a second gets the suffix ".005". The 19 characters from strftime plus 4 fit in the
// 32-byte buffer.
Instant Now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms % 1000));
  return {text, ms};
}

// Rolls back unless committed, so a failed step leaves no half-made change behind.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so no other connection can change the rows that
  // the checks inside the transaction rely on before the commit.
  explicit Transaction(Database& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }
  // Errors are swallowed here because the destructor may run while an exception is already
  // unwinding the stack.
  ~Transaction() {
    if (!done_) {
      try {
        db_.Exec("ROLLBACK");
      } catch (const SqliteError&) {
        // Nothing more can be done; SQLite rolls back on its own when it must.
      }
    }
  }
  // done_ is set only after COMMIT succeeds; if COMMIT throws, the destructor still tries a
  // ROLLBACK.
  void Commit() {
    db_.Exec("COMMIT");
    done_ = true;
  }

 private:
  Database& db_;
  bool done_ = false;
};

// Any text other than the two names checked falls back to natural.
JobKind JobKindFromName(const std::string& name) {
  if (name == "suggestion") return JobKind::kSuggestion;
  if (name == "dropdown") return JobKind::kDropdown;
  return JobKind::kNatural;
}

}  // namespace

const char* JobKindName(JobKind kind) {
  switch (kind) {
    case JobKind::kNatural:
      return "natural";
    case JobKind::kSuggestion:
      return "suggestion";
    case JobKind::kDropdown:
      return "dropdown";
  }
  return "";
}

// Seeding runs before the Store can be shared, so it needs no lock.
Store::Store(const std::string& path) : db_(path) { CreateAndSeed(db_); }

// Both values must match the stored text exactly, so the caller must pass the hash in the stored
// form. users.name is UNIQUE, so at most one row comes back.
std::optional<Account> Store::FindAccount(const std::string& user, const std::string& pass_hash) {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT users.id, users.name, agents.uid FROM users"
              " JOIN agents ON agents.id = users.agent_id"
              " WHERE users.name = ? AND users.pass_hash = ?");
  s.Bind(1, user).Bind(2, pass_hash);
  if (!s.Step()) return std::nullopt;
  return Account{s.Int(0), s.Text(1), s.Text(2)};
}

// Fields come back in the SELECT's order, starting with agents.id and ending with skin_path;
// callers that read by index depend on this order.
std::optional<std::vector<std::string>> Store::AgentStyle(const std::string& user) {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT agents.id, picture_path, style_stamp, agents.name, title, site, contact, uid,"
              " icon_path, notice, skin_path FROM users"
              " JOIN agents ON agents.id = users.agent_id WHERE users.name = ?");
  s.Bind(1, user);
  if (!s.Step()) return std::nullopt;
  std::vector<std::string> fields;
  for (int i = 0; i < 11; ++i) fields.push_back(s.Text(i));
  return fields;
}

// Ownership and kind are part of the WHERE clause. For example, the trial account (2) asking for
// job 1 gets an empty list rather than the demo rows.
std::vector<JobRow> Store::JobRows(int64_t account_id, int64_t job_id, JobKind kind) {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT job_rows.id, word, target, rank FROM job_rows"
              " JOIN jobs ON jobs.id = job_rows.job_id"
              " WHERE jobs.id = ? AND jobs.user_id = ? AND jobs.kind = ?"
              " ORDER BY job_rows.id");
  s.Bind(1, job_id).Bind(2, account_id).Bind(3, JobKindName(kind));
  std::vector<JobRow> rows;
  while (s.Step()) rows.push_back({s.Int(0), s.Text(1), s.Text(2), s.Int(3)});
  return rows;
}

// Type is not read back, so each returned Keyword keeps type 0 rather than the type that was asked
// for.
std::vector<Keyword> Store::Keywords(int64_t account_id, int64_t type) {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT id, keyword, site, rank FROM keywords"
              " WHERE user_id = ? AND type = ? ORDER BY id");
  s.Bind(1, account_id).Bind(2, type);
  std::vector<Keyword> out;
  while (s.Step()) out.push_back({s.Int(0), s.Text(1), s.Text(2), s.Int(3)});
  return out;
}

std::vector<Keyword> Store::AllKeywords(int64_t account_id) {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT id, keyword, site, rank, type FROM keywords"
              " WHERE user_id = ? ORDER BY type, id");
  s.Bind(1, account_id);
  std::vector<Keyword> out;
  while (s.Step()) out.push_back({s.Int(0), s.Text(1), s.Text(2), s.Int(3), s.Int(4)});
  return out;
}

// The correlated COUNT gives 0 for a job without rows rather than dropping the job.
std::vector<Job> Store::Jobs(int64_t account_id) {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT jobs.id, kind, name, (SELECT COUNT(*) FROM job_rows"
              " WHERE job_rows.job_id = jobs.id) FROM jobs WHERE user_id = ? ORDER BY id");
  s.Bind(1, account_id);
  std::vector<Job> out;
  while (s.Step()) out.push_back({s.Int(0), JobKindFromName(s.Text(1)), s.Text(2), s.Int(3)});
  return out;
}

bool Store::SetAgentStyle(const std::string& agent_uid, const std::string& stamp,
                          const std::optional<std::string>& picture_path) {
  MutexLock hold(&mu_);
  // An empty uid is refused here, although AgentIdOf and HasAgent treat it as the first agent.
  if (agent_uid.empty()) return false;
  {
    // Existence is checked first because an UPDATE naming an unknown uid succeeds with zero
    // changes. The braces finalize this statement before the updates run.
    Statement find(db_, "SELECT id FROM agents WHERE uid = ?");
    find.Bind(1, agent_uid);
    if (!find.Step()) return false;
  }
  Statement(db_, "UPDATE agents SET style_stamp = ? WHERE uid = ?").Bind(1, stamp).Bind(2, agent_uid).Run();
  if (picture_path)
    Statement(db_, "UPDATE agents SET picture_path = ? WHERE uid = ?")
        .Bind(1, *picture_path)
        .Bind(2, agent_uid)
        .Run();
  return true;
}

bool Store::HasAgent(const std::string& agent_uid) {
  MutexLock hold(&mu_);
  return AgentIdOf(agent_uid).has_value();
}

// The agent lookup, the name check and the insert share one transaction, and both early returns
// roll it back. The explicit name check turns a duplicate into kNameTaken instead of a
// UNIQUE-constraint SqliteError.
NewAccount Store::CreateAccount(const std::string& name, const std::string& pass_hash,
                                const std::string& agent_uid) {
  MutexLock hold(&mu_);
  Transaction tx(db_);
  std::optional<int64_t> agent_id = AgentIdOf(agent_uid);
  if (!agent_id) return NewAccount::kUnknownAgent;
  if (UserExists(name)) return NewAccount::kNameTaken;
  Statement(db_, "INSERT INTO users(name, pass_hash, agent_id) VALUES(?,?,?)")
      .Bind(1, name)
      .Bind(2, pass_hash)
      .Bind(3, *agent_id)
      .Run();
  tx.Commit();
  return NewAccount::kCreated;
}

// An empty uid selects the lowest agent id, which is agent 1 in the seed.
std::optional<int64_t> Store::AgentIdOf(const std::string& agent_uid) {
  Statement s(db_, agent_uid.empty() ? "SELECT id FROM agents ORDER BY id LIMIT 1"
                                     : "SELECT id FROM agents WHERE uid = ?");
  if (!agent_uid.empty()) s.Bind(1, agent_uid);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

bool Store::UserExists(const std::string& name) {
  Statement s(db_, "SELECT 1 FROM users WHERE name = ?");
  s.Bind(1, name);
  return s.Step();
}

// The kind subquery ties the row to a job of that kind. For example, dropdown row 301 reported as
// natural matches no row, Changes() is 0, and the method returns false.
bool Store::RecordRowRank(JobKind kind, const std::string& operation, int64_t row_id,
                          int64_t rank) {
  MutexLock hold(&mu_);
  Transaction tx(db_);
  Statement s(db_,
              "UPDATE job_rows SET rank = ?, ranked_at = ? WHERE id = ?"
              " AND job_id IN (SELECT id FROM jobs WHERE kind = ?)");
  s.Bind(1, rank).Bind(2, Now().text).Bind(3, row_id).Bind(4, JobKindName(kind)).Run();
  // Returning here skips Commit, so the Transaction destructor rolls back and no upload is logged.
  if (db_.Changes() != 1) return false;
  LogUpload(operation, std::to_string(row_id), std::to_string(rank), 0);
  tx.Commit();
  return true;
}

bool Store::RecordKeywordRanks(const std::vector<int64_t>& ids, const std::vector<int64_t>& ranks,
                               int64_t type, const std::string& id_text,
                               const std::string& rank_text) {
  // This length check runs before the lock is taken, since it reads only the arguments.
  if (ids.size() != ranks.size()) return false;
  MutexLock hold(&mu_);
  Transaction tx(db_);
  // Every keyword in this upload gets the same ranked_at text.
  std::string now = Now().text;
  Statement s(db_, "UPDATE keywords SET rank = ?, ranked_at = ? WHERE id = ? AND type = ?");
  for (size_t i = 0; i < ids.size(); ++i) {
    // Reset reuses one prepared statement for every pair. A duplicate id is updated twice, and the
    // later rank wins.
    s.Reset().Bind(1, ranks[i]).Bind(2, now).Bind(3, ids[i]).Bind(4, type).Run();
    if (db_.Changes() != 1) return false;
  }
  // With two empty lists the loop runs zero times, so an upload is still logged and the method
  // returns true.
  LogUpload("UpKeyPM500V5", id_text, rank_text, type);
  tx.Commit();
  return true;
}

// This calls Now again, so received_at can be a few milliseconds after the ranked_at written in
// the same transaction.
void Store::LogUpload(const std::string& operation, const std::string& row_ids,
                      const std::string& ranks, int64_t type) {
  Instant now = Now();
  Statement(db_,
            "INSERT INTO uploads(operation, row_ids, ranks, type, received_at, received_ms)"
            " VALUES(?,?,?,?,?,?)")
      .Bind(1, operation)
      .Bind(2, row_ids)
      .Bind(3, ranks)
      .Bind(4, type)
      .Bind(5, now.text)
      .Bind(6, now.ms)
      .Run();
}

std::vector<Upload> Store::Uploads() {
  MutexLock hold(&mu_);
  Statement s(db_,
              "SELECT id, operation, row_ids, ranks, type, received_at, received_ms"
              " FROM uploads ORDER BY id");
  std::vector<Upload> out;
  while (s.Step())
    out.push_back({s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Text(5), s.Int(6)});
  return out;
}

// A row that was never ranked reads 0, the column default; only an unknown id gives nullopt.
std::optional<int64_t> Store::RowRank(int64_t row_id) {
  MutexLock hold(&mu_);
  Statement s(db_, "SELECT rank FROM job_rows WHERE id = ?");
  s.Bind(1, row_id);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

std::optional<int64_t> Store::KeywordRank(int64_t keyword_id) {
  MutexLock hold(&mu_);
  Statement s(db_, "SELECT rank FROM keywords WHERE id = ?");
  s.Bind(1, keyword_id);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

}  // namespace seo5::sandbox
