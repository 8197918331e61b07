#include "web/logger.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "core/instant.hpp"
#include "logging/logging.hpp"
#include "web/access_log.hpp"
#include "web/client_address.hpp"
#include "web/context.hpp"

namespace web {

namespace {

bool StdoutWantsColour() {
  const char* term = std::getenv("TERM");
  return ::isatty(1) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace

Handler Logger() {
  const bool colour = StdoutWantsColour();
  return Handler(
      [colour](Context& c) {
        const auto start = std::chrono::steady_clock::now();
        c.Next();
        const auto latency = std::chrono::steady_clock::now() - start;
        const std::string clientIP = ClientAddress(c, ClientUse::kAccessLog);
        AccessEntry entry;
        entry.finished = core::ToLocal(core::Instant::Now());
        entry.status = c.StatusCode();
        entry.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(latency);
        entry.clientIP = clientIP;
        entry.method = c.Method();
        entry.path = c.Path();
        entry.rawQuery = c.RawQuery();
        entry.errors = &c.Errors();
        logging::Stdout(FormatAccessLine(entry, colour));
      },
      "web::Logger");
}

}  // namespace web
