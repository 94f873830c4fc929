// seo5-cli: commands register themselves here; main() dispatches on the first argument.
// Terminal text is UTF-8; the core's is GBK: convert with Utf8ToGbk/GbkToUtf8 at the edge.
// Text from outside goes through TerminalText (terminal_text.h) before it is printed.
// Exit codes: 0 success, 1 failure (message on stderr), 2 usage error, 3 "could not look".
// "seo5-cli --help" and "seo5-cli COMMAND --help" print usage on stdout and exit 0.
// Threading: commands run on the main thread, one per process; the registry is filled
// by static initialisers before main() and only read after. rerank alone starts a thread,
// for the signals (rerank_command.cpp).
#pragma once

#include <string>
#include <vector>

#include "search/pacing.h"
#include "search/rank.h"

namespace seo5::cli {

struct Command {
  const char* name;
  const char* usage;  // e.g. "envelope encrypt TEXT | envelope decrypt HEX"
  int (*run)(const std::vector<std::string>& args);  // args after the command name
  const char* summary;  // one line for the help, e.g. "seals or opens a text"
};

// Called from static initialisers of the command files.
bool RegisterCommand(const Command& command);

// Splits "--flag VALUE" options (names listed in `with_value`) and bare "--flag" switches
// (names in `switches`) from positional arguments. Unknown "--" options are an error.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name -> value ("" for switches)
  std::string error;                                         // non-empty when parsing failed
  bool Has(const std::string& name) const;
  std::string Value(const std::string& name, const std::string& fallback = "") const;
};
ParsedArgs ParseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& with_value,
                     const std::vector<std::string>& switches);

// Prints "seo5-cli: MESSAGE" to stderr, controls escaped.
void PrintError(const std::string& message_utf8);
// PrintError, then returns 1.
int Fail(const std::string& message_utf8);
// Prints the command's usage to stderr and returns 2.
int Usage(const Command& command);
// The usage error for a required argument given as "": says which, then Usage.
int EmptyArgument(const Command& command, const char* what);
// The usage error for `given` positional arguments where `names` are wanted: names the
// first one missing, or the first one too many, then Usage.
int WrongArguments(const Command& command, const std::vector<const char*>& names,
                   const std::vector<std::string>& given);

// Sends the searches of this command through the proxy list that --proxies (an option
// the caller parsed) or else SEO5_PROXIES names, resting a proxy after a verification page
// as `pacing` says; true when there is no list, or when the list is in use. False, with
// the reason printed, when a list was named and cannot be used: the caller ends with a
// usage error (2) and sends nothing.
bool SetUpProxies(const ParsedArgs& parsed, const PacingPolicy& pacing);

// How a rank search ended, as the output names it: "found", "not found" or
// "could not look".
const char* OutcomeName(RankOutcome outcome);

}  // namespace seo5::cli
