#include "app/branding.h"

namespace seo5 {

void ApplyCachedStyle(const std::string&, LoginView&) {}

std::optional<RememberedLogin> ReadRememberedLogin(const std::string&) { return std::nullopt; }

void SaveLogin(const std::string&, bool, const std::string&, const std::string&, bool) {}

AgentStyleOutcome RunAgentStyleStep(const std::string&, const std::string&, Ui&) {
  return AgentStyleOutcome::kContinue;
}

void StartUpgradeCheck(Ui&) {}

}  // namespace seo5
