// A thin RAII layer over one SQLite connection: open, run a script, and prepared
// statements whose values are always bound, never pasted into the SQL text.
//
// Failure: every error throws SqliteError with SQLite's own message.
// Threading: none of its own. A Database and its statements belong to one thread at a
// time; the owner (Store) serialises access with a mutex.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace seo5::sandbox {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  // Opens (creating when missing) the file at `path`; ":memory:" for a private database.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements that take no values (schema, BEGIN/COMMIT).
  void Exec(const char* sql);
  int64_t LastInsertId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const;
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Values are numbered from 1, as in SQLite. Texts are copied by SQLite.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }

  // Makes the statement ready to run again with new values.
  Statement& Reset();

  // Advances to the next row; false when there is none left.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();

  // Columns are numbered from 0. NULL reads as "" or 0.
  std::string Text(int column) const;
  int64_t Int(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace seo5::sandbox
