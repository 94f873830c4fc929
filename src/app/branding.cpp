#include "app/branding.h"

namespace seo5 {

void StartUpgradeCheck(Ui&) {}

}  // namespace seo5
