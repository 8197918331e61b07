/*
 * Replays one phase's findings in order, passing over those that have no start-up text.
 */
#include "settings/startup.hpp"

#include "dao/ini_tool.hpp"
#include "logging/logging.hpp"

namespace settings {

void ApplyAtStart(const Reading& reading, Phase phase) {
  for (const Finding& finding : reading.findings) {
    if (finding.phase != phase || finding.serverText.empty()) continue;
    // Fail ends the process, so only warnings reach Print.
    if (finding.severity == Severity::kFatal) dao::ini::Fail(finding.serverText);
    logging::Print(finding.serverText);
  }
}

}  // namespace settings
