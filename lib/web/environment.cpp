/*
 * Turns environment variables into typed start-up options, with an unset variable and an empty one
 * treated alike. A mode or thread count that cannot be used ends the process, while the port text
 * is passed on unchecked.
 */
#include "web/environment.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "core/exit_diagnostic.hpp"
#include "logging/logging.hpp"
#include "web/loops.hpp"

namespace web {

namespace {

// The variable's value; empty when it is unset.
std::string_view Variable(const char* name) {
  // The view points into the environment's own storage, so it must be used or copied before the
  // variable changes.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Mode ModeFromEnvironment() {
  const std::string_view text = Variable("BRINDLET_MODE");
  if (text.empty() || text == "debug") return Mode::Debug;
  if (text == "release") return Mode::Release;
  if (text == "test") return Mode::Test;
  core::ExitWithDiagnostic(fmt::format("BRINDLET_MODE: unknown run mode \"{}\" (use debug, release or test)", text));
}

std::optional<std::string> PortFromEnvironment() {
  const std::string_view text = Variable("PORT");
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string ListeningAddress(const std::optional<std::string>& port) { return port ? ":" + *port : ":8080"; }

std::optional<std::size_t> ThreadsFromEnvironment() {
  const std::string_view text = Variable("BRINDLET_THREADS");
  if (text.empty()) return std::nullopt;
  std::size_t count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  // Parsing stops at the first non-digit, so the end check turns away "8x"; "-1" and an
  // overflowing number already fail through ec.
  if (ec != std::errc() || end != text.data() + text.size() || count < 1 || count > kMaxLoops) {
    logging::WriteAll(
        2, fmt::format("BRINDLET_THREADS: \"{}\" is not a number of threads from 1 to {}\n", text, kMaxLoops));
    std::exit(2);
  }
  return count;
}

}  // namespace web
