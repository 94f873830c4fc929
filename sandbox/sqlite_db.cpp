/*
 * Implements the Database and Statement wrappers over the SQLite C API. Database owns the
 * connection handle. Statement keeps a reference to its Database and uses that handle to prepare,
 * bind, step and read error text, so a Statement must not outlive its Database. Each failing call
 * becomes a SqliteError that carries SQLite's own message.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

namespace seo5::sandbox {
namespace {

// A null handle is the case where sqlite3_open_v2 could not allocate a connection, so no message
// can be read from SQLite.
[[noreturn]] void Throw(sqlite3* db, const std::string& what) {
  throw SqliteError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// NOMUTEX opens the connection without SQLite's own locking, so callers must serialise access
// themselves. The handle may be set even when opening fails, which is why it is closed before
// throwing.
Database::Database(const std::string& path) {
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message =
        "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(message);
  }
  // Another process (the sqlite3 shell, a test reading the uploads) may hold a read lock
  // for a moment; wait for it rather than fail the request.
  sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() { sqlite3_close(db_); }

// sqlite3_exec allocates the error text itself; it is copied into a std::string and then released
// with sqlite3_free.
void Database::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw SqliteError("sql failed: " + message);
  }
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const { return sqlite3_changes(db_); }

Statement::Statement(Database& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK)
    Throw(db.handle(), std::string("cannot prepare \"") + sql + "\"");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view may end right after Bind
// returns. The explicit length also keeps embedded NULs.
Statement& Statement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    Throw(db_.handle(), "bind failed");
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Throw(db_.handle(), "bind failed");
  return *this;
}

// Clearing the bindings as well makes any parameter that is not bound again read as NULL on the
// next run.
Statement& Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return *this;
}

// Any result other than ROW or DONE throws, for example BUSY once the busy timeout has run out, or
// a constraint violation.
bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Throw(db_.handle(), "step failed");
}

// Steps until DONE and discards any rows that come back.
void Statement::Run() {
  while (Step()) {
  }
}

// The length comes from sqlite3_column_bytes, read after sqlite3_column_text as SQLite requires,
// so embedded NULs survive the copy.
std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return "";
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

}  // namespace seo5::sandbox
