#include "web/recovery.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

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
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

void WriteRecord(std::string_view text) {
  std::string record = "\n\n\x1b[31m" + logging::Timestamp() + " ";
  record += text;
  if (record.back() != '\n') record += '\n';
  logging::WriteAll(2, record);
}

void Recover(Context& c, std::string_view what) {
  const std::string head = RequestHead(c.Request());
  if (IsBrokenConnection(what)) {
    WriteRecord(fmt::format("{}\n{}{}", what, head, kResetColour));
    c.AddError(std::string(what));
    c.DropConnection();
    c.Abort();
    return;
  }
  const std::string when = FormatLogTime(core::ToLocal(core::Instant::Now()));
  const std::string type = "exception of type " + CurrentExceptionType();
  if (IsDebugging()) {
    WriteRecord(fmt::format("[Recovery] {} panic recovered:\n{}\n{}\n{}{}", when, head, what, type, kResetColour));
  } else {
    WriteRecord(fmt::format("[Recovery] {} panic recovered:\n{}\n{}{}", when, what, type, kResetColour));
  }
  if (c.Written()) {
    DebugPrint(fmt::format("[WARNING] Response already written with status {}; not replacing it with 500",
                           c.StatusCode()));
  } else {
    c.Status(500);
    c.WriteHeaderNow();
  }
  c.Abort();
}

}  // namespace

std::string RequestHead(const Request& request) {
  std::string head = request.method + " " + request.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.headers) {
    head += name;
    head += ": ";
    head += EqualFold(name, "Authorization") ? std::string_view("*") : std::string_view(value);
    head += "\r\n";
  }
  head += "\r\n";
  constexpr std::size_t kHeadBytes = 8 * 1024;
  return core::LogValue(head, kHeadBytes);
}

bool IsBrokenConnection(std::string_view what) {
  std::string lower(what);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower.find("broken pipe") != std::string::npos ||
         lower.find("connection reset by peer") != std::string::npos;
}

Handler Recovery() {
  return Handler(
      [](Context& c) {
        try {
          c.Next();
        } catch (const std::exception& e) {
          Recover(c, e.what());
        } catch (...) {
          Recover(c, "unknown failure");
        }
      },
      "web::Recovery");
}

}  // namespace web
