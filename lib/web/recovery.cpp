/*
 * Runs the rest of a handler chain in a coroutine that turns an escaping exception into a log
 * record and an aborted chain. Recover sorts the failure: a broken connection is dropped without
 * an answer, while other failures get a 500 unless an answer was already written. Sending the
 * answer is a second step, guarded the same way as the chain.
 */
#include "web/recovery.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "core/ascii_case.hpp"
#include "core/instant.hpp"
#include "core/log_value.hpp"
#include "logging/logging.hpp"
#include "web/access_log.hpp"
#include "web/context.hpp"
#include "web/mode.hpp"

namespace web {

namespace {

std::string CurrentExceptionType() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "unknown";
  int status = 0;
  // The demangler allocates its result with malloc, so free has to release it; when it fails, the
  // mangled name is returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

void WriteRecord(std::string_view text) {
  // Switches the terminal to red; callers end their text with kResetColour to switch it back.
  std::string record = "\n\n\x1b[31m" + logging::Timestamp() + " ";
  record += text;
  if (record.back() != '\n') record += '\n';
  logging::WriteKept(2, record);  // never dropped, however slow the reader
}

void RecoverBrokenConnection(Context& c, std::string_view what) {
  WriteRecord(fmt::format("{}\n{}{}", what, RequestHead(c.Request()), kResetColour));
  c.AddError(std::string(what));
  c.DropConnection();
  c.Abort();
}

// Must run while the exception is being handled, because CurrentExceptionType reads it from the
// runtime. Only debug mode puts the request head in the record.
void RecoverFailure(Context& c, Mode mode, std::string_view what) {
  const std::string when = FormatLogTime(core::ToLocal(core::Instant::Now()));
  const std::string type = "exception of type " + CurrentExceptionType();
  if (mode == Mode::Debug) {
    WriteRecord(fmt::format("[Recovery] {} panic recovered:\n{}\n{}\n{}{}", when, RequestHead(c.Request()), what, type,
                            kResetColour));
  } else {
    WriteRecord(fmt::format("[Recovery] {} panic recovered:\n{}\n{}{}", when, what, type, kResetColour));
  }
  if (c.Written()) {
    DebugPrint(mode, fmt::format("[WARNING] Response already written with status {}; not replacing it with 500",
                                 c.StatusCode()));
  } else {
    c.Status(500);
    c.WriteHeaderNow();
  }
  c.Abort();
}

// Called inside a catch block: tells the kind of the failure being handled.
void Recover(Context& c, Mode mode) {
  try {
    // Rethrows the exception the caller is handling. The system_error clause has to precede
    // std::exception, its base, or the error code would be lost and only the text examined.
    throw;
  } catch (const std::system_error& e) {
    if (IsBrokenConnection(e.code())) {
      RecoverBrokenConnection(c, e.what());
    } else {
      RecoverFailure(c, mode, e.what());
    }
  } catch (const std::exception& e) {
    if (IsBrokenConnection(std::string_view(e.what()))) {
      RecoverBrokenConnection(c, e.what());
    } else {
      RecoverFailure(c, mode, e.what());
    }
  } catch (...) {
    RecoverFailure(c, mode, "unknown failure");
  }
}

Awaitable<void> RecoverySteps(Context& c, Mode mode) {
  try {
    co_await c.Next();
  } catch (...) {
    // A handler may not contain co_await, so Recover is a plain function and the answer is sent
    // after this block.
    Recover(c, mode);
  }
  // After a failure the answer (500, or the one already written) is still
  // to be sent, and sending it may fail in turn.
  if (c.Sent()) co_return;
  try {
    co_await c.SendAnswer();
  } catch (...) {
    Recover(c, mode);
  }
}

}  // namespace

std::string RequestHead(const Request& request) {
  std::string head = request.method + " " + request.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.headers) {
    head += name;
    head += ": ";
    // The name is compared without regard to case, so "authorization" is masked too.
    head += EqualFold(name, "Authorization") ? std::string_view("*") : std::string_view(value);
    head += "\r\n";
  }
  head += "\r\n";
  constexpr std::size_t kHeadBytes = 8 * 1024;
  return core::LogValue(head, kHeadBytes);
}

bool IsBrokenConnection(const std::error_code& code) {
  return code == std::errc::broken_pipe || code == std::errc::connection_reset;
}

bool IsBrokenConnection(std::string_view what) {
  const std::string lower = core::AsciiLowered(what);
  return lower.find("broken pipe") != std::string::npos || lower.find("connection reset by peer") != std::string::npos;
}

Handler Recovery(Mode mode) {
  // The coroutine gets its own copy of `mode`, so its frame does not refer back to the lambda.
  return Handler([mode](Context& c) { return RecoverySteps(c, mode); }, "web::Recovery");
}

}  // namespace web
