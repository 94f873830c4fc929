// Status and Result<T>: how an operation that can fail went, in one shape for every layer.
//
// A Status is ok, or a failure with a code (what kind of failure, for the code that decides
// what to do next) and a message (UTF-8, what went wrong, for a log or a person). A
// Result<T> holds a value of T, or the Status of the failure that left it without one.
//
// Reading the value of a failed Result is a programming error: the program stops with a
// message instead of going on with a value nobody made. Check ok() (or status()) first;
// the front-ends turn a Status into what the user sees only at their edge.
//
// Threading: plain values; one object on one thread at a time, copies anywhere.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace seo5 {

class Status {
 public:
  enum class Code : unsigned char {
    kOk,
    kCannotConnect,  // nothing answered: no host, no connection in time
    kTooSlow,        // something answered, but not in time
    kRefused,        // the other side answered and said no (or that it failed)
    kBlocked,        // the search engine stopped answering with results (a check page)
    kCouldNotRead,   // an answer came, but not one we can use (an HTTP error, a cut body)
    kNotMeasured,    // the work ran, but what it measures could not be measured
    kStopped,        // the work was stopped before it ended
    kCorrupt,        // data that should be whole is not (a bad envelope, a bad file)
    kBadInput,       // the caller's input cannot be used as it is
    kCannotWrite,    // a file or folder of ours could not be written (disk full, no right)
  };

  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status CannotConnect(std::string message) {
    return {Code::kCannotConnect, std::move(message)};
  }
  static Status TooSlow(std::string message) { return {Code::kTooSlow, std::move(message)}; }
  static Status Refused(std::string message) { return {Code::kRefused, std::move(message)}; }
  static Status Blocked(std::string message) { return {Code::kBlocked, std::move(message)}; }
  static Status CouldNotRead(std::string message) {
    return {Code::kCouldNotRead, std::move(message)};
  }
  static Status NotMeasured(std::string message) {
    return {Code::kNotMeasured, std::move(message)};
  }
  static Status Stopped(std::string message) { return {Code::kStopped, std::move(message)}; }
  static Status Corrupt(std::string message) { return {Code::kCorrupt, std::move(message)}; }
  static Status BadInput(std::string message) { return {Code::kBadInput, std::move(message)}; }
  static Status CannotWrite(std::string message) {
    return {Code::kCannotWrite, std::move(message)};
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // "ok", or the code's name and the message: "too slow: no byte for 30 s".
  std::string ToString() const;
  // "cannot connect", "too slow", ...; "ok" for kOk.
  static const char* CodeName(Code code);

  friend bool operator==(const Status&, const Status&) = default;

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

namespace status_internal {
// Stops the program: a Result was used against its contract.
[[noreturn]] void ProgrammingError(const char* what, const Status& status);
}  // namespace status_internal

template <typename T>
class [[nodiscard]] Result {
 public:
  // A success holding `value`.
  Result(T value) : value_(std::move(value)) {}
  // A failure. An ok Status carries no value, so it cannot stand for one: programming error.
  Result(Status failure) : status_(std::move(failure)) {
    if (status_.ok()) status_internal::ProgrammingError("a Result made from an ok Status", status_);
  }

  bool ok() const { return value_.has_value(); }
  // Ok for a success; the failure otherwise.
  const Status& status() const { return status_; }

  // The value of a success; on a failure a programming error.
  T& value() & { return Checked(); }
  const T& value() const& { return Checked(); }
  T&& value() && { return std::move(Checked()); }
  T& operator*() & { return Checked(); }
  const T& operator*() const& { return Checked(); }
  T&& operator*() && { return std::move(Checked()); }
  T* operator->() { return &Checked(); }
  const T* operator->() const { return &Checked(); }

  // The value of a success, or `fallback` for a failure.
  T value_or(T fallback) const& { return ok() ? *value_ : std::move(fallback); }
  T value_or(T fallback) && { return ok() ? std::move(*value_) : std::move(fallback); }

 private:
  T& Checked() {
    if (!value_)
      status_internal::ProgrammingError("the value of a failed Result was read", status_);
    return *value_;
  }
  const T& Checked() const {
    if (!value_)
      status_internal::ProgrammingError("the value of a failed Result was read", status_);
    return *value_;
  }

  std::optional<T> value_;
  Status status_;
};

}  // namespace seo5
