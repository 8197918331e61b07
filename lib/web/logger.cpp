#include "web/logger.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/instant.hpp"
#include "web/access_log.hpp"
#include "web/client_address.hpp"
#include "web/context.hpp"
#include "web/line_batch.hpp"

namespace web {

namespace {

bool StdoutWantsColour() {
  const char* term = std::getenv("TERM");
  return ::isatty(1) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
}

// The lines of this thread's loop that wait for the end of the loop's turn.
thread_local LineBatch pendingLines;

// More than this waiting is written at once (and a flush whose loop ended
// before running it cannot keep lines back for long).
constexpr std::size_t kMaxPending = 64 * 1024;

// Queues the entry's line; the first line of a turn posts the write, which
// runs after the handlers that are ready now, so their lines share it.
void WriteSoon(const boost::asio::any_io_executor& executor, const AccessEntry& entry, bool colour) {
  if (pendingLines.AddWritten([&](std::string& text) { AppendAccessLine(text, entry, colour); })) {
    boost::asio::post(executor, [] { pendingLines.Flush(1); });
  } else if (pendingLines.Size() > kMaxPending) {
    pendingLines.Flush(1);
  }
}

}  // namespace

Handler Logger(ClientRule clients) {
  const bool colour = StdoutWantsColour();
  return Handler(
      [colour, clients = std::move(clients)](Context& c) -> Awaitable<void> {
        const auto start = std::chrono::steady_clock::now();
        co_await c.Next();
        const auto latency = std::chrono::steady_clock::now() - start;
        const std::string clientIP = ClientAddress(c, clients);
        AccessEntry entry;
        entry.finished = core::ToLocal(core::Instant::Now());
        entry.status = c.StatusCode();
        entry.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(latency);
        entry.clientIP = clientIP;
        entry.method = c.Method();
        entry.path = c.Path();
        entry.rawQuery = c.RawQuery();
        entry.errors = &c.Errors();
        WriteSoon(co_await boost::asio::this_coro::executor, entry, colour);
      },
      "web::Logger");
}

}  // namespace web
