/*
 * Runs seo5-cli: commands register during static initialisation, main() picks one by its first
 * argument and passes it the rest, and shared helpers parse options and print errors and usage
 * with the exit codes.
 */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "platform/terminal.h"

namespace seo5::cli {
namespace {

// A function-local static is built on first use, so RegisterCommand works from other files' static
// initialisers whatever their order.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintHelp(std::FILE* to) {
  std::fprintf(to, "usage: seo5-cli COMMAND ARGUMENTS...   (seo5-cli COMMAND --help for one)\n\n");
  // The map is ordered, so the help lists commands alphabetically by name.
  for (const auto& [name, c] : Registry())
    std::fprintf(to, "  seo5-cli %s\n      %s\n", c.usage, c.summary);
  std::fprintf(to,
               "\nexit codes: 0 success, 1 failure (message on stderr), 2 usage error,\n"
               "            3 could not look (a result page could not be read)\n");
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// "--help" anywhere among a command's arguments, up to a "--" that ends the options.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (IsHelp(arg)) return true;
  }
  return false;
}

}  // namespace

bool RegisterCommand(const Command& command) {
  // A second command of the same name replaces the first.
  Registry()[command.name] = command;
  return true;
}

bool ParsedArgs::Has(const std::string& name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

// Options keep their order and duplicates; Has and Value see only the first of a name, so "--x a
// --x b" gives "a".
std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return fallback;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& with_value,
                     const std::vector<std::string>& switches) {
  ParsedArgs out;
  auto listed = [](const std::vector<std::string>& names, const std::string& n) {
    for (const auto& x : names)
      if (x == n) return true;
    return false;
  };
  bool only_positional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Text shorter than three characters or not starting with "--" is positional, so single-dash
    // text such as "-5" passes through.
    if (only_positional || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      out.positional.push_back(a);
    } else if (a == "--") {
      only_positional = true;
    } else if (listed(with_value, a)) {
      // A listed option takes the next argument even if it starts with "--"; as the last argument
      // it is an error, and parsing stops with what it had.
      if (i + 1 >= args.size()) {
        out.error = a + " needs a value";
        return out;
      }
      out.options.emplace_back(a, args[++i]);
    } else if (listed(switches, a)) {
      out.options.emplace_back(a, "");
    } else {
      out.error = "unknown option " + a;
      return out;
    }
  }
  return out;
}

void PrintError(const std::string& message_utf8) {
  std::fprintf(stderr, "seo5-cli: %s\n", TerminalText(message_utf8).c_str());
}

int Fail(const std::string& message_utf8) {
  PrintError(message_utf8);
  return 1;
}

int Usage(const Command& command) {
  std::fprintf(stderr, "usage: seo5-cli %s\n", command.usage);
  return 2;
}

int EmptyArgument(const Command& command, const char* what) {
  PrintError(std::string(what) + " must not be empty");
  return Usage(command);
}

int WrongArguments(const Command& command, const std::vector<const char*>& names,
                   const std::vector<std::string>& given) {
  // Call only when the counts differ: names {"A","B"} with given {"x"} prints "missing B"; with
  // {"x","y","z"} it prints "unexpected argument 'z'".
  if (given.size() < names.size())
    PrintError(std::string("missing ") + names[given.size()]);
  else
    PrintError("unexpected argument '" + given[names.size()] + "'");
  return Usage(command);
}

}  // namespace seo5::cli

int main(int argc, char** argv) {
  using namespace seo5::cli;
  const std::vector<std::string> args = seo5::terminal::PrepareArguments(argc, argv);
  if (args.empty()) {
    PrintHelp(stderr);
    return 2;
  }
  if (IsHelp(args[0]) || args[0] == "help") {
    PrintHelp(stdout);
    return 0;
  }
  auto it = Registry().find(args[0]);
  if (it == Registry().end()) {
    PrintError("unknown command '" + args[0] + "'");
    PrintHelp(stderr);
    return 2;
  }
  const Command& command = it->second;
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Help asked before "--" wins over running the command and goes to stdout with exit 0.
  if (AsksForHelp(rest)) {
    std::printf("usage: seo5-cli %s\n  %s\n", command.usage, command.summary);
    return 0;
  }
  return command.run(rest);
}
