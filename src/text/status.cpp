/*
 * Names each status code, formats a Status as "ok" or "name: message", and stops the program with
 * that text when a Result is misused.
 */
#include "text/status.h"

namespace seo5 {

const char* Status::CodeName(Code code) {
  switch (code) {
    case Code::kOk:
      return "ok";
    case Code::kCannotConnect:
      return "cannot connect";
    case Code::kTooSlow:
      return "too slow";
    case Code::kRefused:
      return "refused";
    case Code::kBlocked:
      return "blocked";
    case Code::kCouldNotRead:
      return "could not read";
    case Code::kNotMeasured:
      return "not measured";
    case Code::kStopped:
      return "stopped";
    case Code::kCorrupt:
      return "corrupt";
    case Code::kBadInput:
      return "bad input";
    case Code::kCannotWrite:
      return "cannot write";
  }
  // Reached only by a Code value outside the named ones, such as one cast from a raw byte.
  return "unknown";
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string text = CodeName(code_);
  if (!message_.empty()) text += ": " + message_;
  return text;
}

namespace status_internal {

void ProgrammingError(const char* what, const Status& status) {
  std::fprintf(stderr, "seo5: programming error: %s (%s)\n", what, status.ToString().c_str());
  // The line goes to standard error before abort ends the process, as the noreturn declaration
  // requires.
  std::abort();
}

}  // namespace status_internal
}  // namespace seo5
