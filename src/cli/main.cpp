#include <cstdio>
#include <map>
#include <string>

#include "cli/cli.h"

namespace seo5::cli {
namespace {

std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintHelp() {
  std::fprintf(stderr, "usage: seo5-cli COMMAND ...\n");
  for (const auto& [name, c] : Registry()) std::fprintf(stderr, "  seo5-cli %s\n", c.usage);
}

}  // namespace

bool RegisterCommand(const Command& command) {
  Registry()[command.name] = command;
  return true;
}

bool ParsedArgs::Has(const std::string& name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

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
    if (only_positional || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      out.positional.push_back(a);
    } else if (a == "--") {
      only_positional = true;
    } else if (listed(with_value, a)) {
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

int Fail(const std::string& message_utf8) {
  std::fprintf(stderr, "seo5-cli: %s\n", message_utf8.c_str());
  return 1;
}

int Usage(const Command& command) {
  std::fprintf(stderr, "usage: seo5-cli %s\n", command.usage);
  return 2;
}

}  // namespace seo5::cli

int main(int argc, char** argv) {
  using namespace seo5::cli;
  if (argc < 2) {
    PrintHelp();
    return 2;
  }
  auto it = Registry().find(argv[1]);
  if (it == Registry().end()) {
    std::fprintf(stderr, "seo5-cli: unknown command '%s'\n", argv[1]);
    PrintHelp();
    return 2;
  }
  return it->second.run(std::vector<std::string>(argv + 2, argv + argc));
}
