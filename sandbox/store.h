// Store: the back-end's data in one SQLite database: accounts, agents, rank jobs with
// their rows, the keywords of each account, and a log of every accepted upload.
//
// Texts in the store are UTF-8, so the database file reads well in the sqlite3 shell;
// the wire's GBK is the caller's business. A new database gets the schema and the demo
// data (seed.h) on first open; an existing one is used as it is.
//
// Tables (for readers of the file): agents, users, jobs (kind 'natural', 'suggestion' or
// 'dropdown'), job_rows (word, target, rank, ranked_at), keywords (type, keyword, site,
// rank, ranked_at), uploads (operation, row_ids, ranks, type, received_at, received_ms).
//
// Threading: every method may be called from any thread; one connection behind a mutex.
// Failure: the constructor throws SqliteError when the database cannot be opened or
// prepared; the other methods throw SqliteError only when SQLite itself fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_db.h"

#include "sync/mutex.h"

namespace seo5::sandbox {

enum class JobKind { kNatural, kSuggestion, kDropdown };

// One accepted upload, as logged.
struct Upload {
  int64_t id = 0;
  std::string operation;    // "UpZRKeyPM", "UpSugZRKeyPM", "UpXGKeyPM" or "UpKeyPM500V5"
  std::string row_ids;      // one id, or the comma-separated id list as received
  std::string ranks;        // one rank, or the comma-separated rank list as received
  int64_t type = 0;         // the type number of "UpKeyPM500V5"; 0 for the others
  std::string received_at;  // UTC, "YYYY-MM-DD HH:MM:SS.mmm"
  int64_t received_ms = 0;  // the same instant in milliseconds since the Unix epoch
};

struct Account {
  int64_t id = 0;
  std::string name;
  std::string agent_uid;
};

// A row of a rank job: the keyword (or guide word) and the site (or the target words
// joined by "|").
struct JobRow {
  int64_t id = 0;
  std::string word;
  std::string target;
  int64_t rank = 0;
};

struct Keyword {
  int64_t id = 0;
  std::string keyword;
  std::string site;
  int64_t rank = 0;
  int64_t type = 0;
};

// A rank job of an account, as the console lists it.
struct Job {
  int64_t id = 0;
  JobKind kind = JobKind::kNatural;
  std::string name;
  int64_t row_count = 0;
};

enum class NewAccount { kCreated, kNameTaken, kUnknownAgent };

class Store {
 public:
  explicit Store(const std::string& path);

  // The account whose name and password hash match exactly; nullopt otherwise.
  std::optional<Account> FindAccount(const std::string& user, const std::string& pass_hash);

  // The 11 style fields of the user's agent; nullopt for an unknown user.
  std::optional<std::vector<std::string>> AgentStyle(const std::string& user);

  // Rows of job `job_id` when it belongs to `account_id` and is of `kind`; empty otherwise.
  std::vector<JobRow> JobRows(int64_t account_id, int64_t job_id, JobKind kind);

  // The account's keywords of one type, in id order.
  std::vector<Keyword> Keywords(int64_t account_id, int64_t type);
  // Every keyword of the account, by type, then id.
  std::vector<Keyword> AllKeywords(int64_t account_id);
  // The account's rank jobs, in id order.
  std::vector<Job> Jobs(int64_t account_id);

  // Gives the agent `agent_uid` a new style stamp and, when `picture_path` is set, a new
  // picture path. False for an unknown agent.
  bool SetAgentStyle(const std::string& agent_uid, const std::string& stamp,
                     const std::optional<std::string>& picture_path);
  // Whether an agent has this uid (the empty uid names the first agent).
  bool HasAgent(const std::string& agent_uid);
  // Creates an account under the agent whose uid is `agent_uid` (the first agent when it
  // is empty). The name is kept exactly; `pass_hash` is stored as given.
  NewAccount CreateAccount(const std::string& name, const std::string& pass_hash,
                           const std::string& agent_uid);

  // Stores `rank` for a row of a job of `kind` and logs the upload as `operation`.
  // False, and nothing changes, when no such row exists.
  bool RecordRowRank(JobKind kind, const std::string& operation, int64_t row_id, int64_t rank);

  // Stores ranks[i] for keyword ids[i] (of keyword type `type`) and logs the upload with
  // the two list texts as received. All or nothing: false, and nothing changes, when the
  // lists differ in length or any id is not a keyword of that type.
  bool RecordKeywordRanks(const std::vector<int64_t>& ids, const std::vector<int64_t>& ranks,
                          int64_t type, const std::string& id_text, const std::string& rank_text);

  // Every logged upload, oldest first.
  std::vector<Upload> Uploads();

  // Current ranks, for tests and the console page; nullopt for an unknown id.
  std::optional<int64_t> RowRank(int64_t row_id);
  std::optional<int64_t> KeywordRank(int64_t keyword_id);

 private:
  // Both run under mu_.
  std::optional<int64_t> AgentIdOf(const std::string& agent_uid) REQUIRES(mu_);
  bool UserExists(const std::string& name) REQUIRES(mu_);
  void LogUpload(const std::string& operation, const std::string& row_ids, const std::string& ranks,
                 int64_t type) REQUIRES(mu_);

  Mutex mu_;
  Database db_ GUARDED_BY(mu_);
};

const char* JobKindName(JobKind kind);

}  // namespace seo5::sandbox
