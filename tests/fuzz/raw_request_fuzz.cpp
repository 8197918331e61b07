// Raw bytes from a client, read by the transport's request parser (with the
// default limits) as a connection would be read, each complete request dispatched through the
// real routes and chains. The database pool is never opened, so every store
// call fails at once. Each answer must serialize to a well-formed head.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "middleware/permission.hpp"
#include "routes.hpp"
#include "web/engine.hpp"
#include "web/mode.hpp"
#include "web/request_parser.hpp"
#include "web/response_head.hpp"
#include "web/serve_now.hpp"

namespace {

namespace http = boost::beast::http;

// Requests carrying "Authorization: Bearer fuzz" pass the permission gate.
constexpr std::string_view kAdminTokenSha256 = "93850b707585e404e4951a3ddc1f05a34b3d4f5fc081d616f46d8a2e8f1c8e68";
constexpr int kMaxRequests = 16;

[[noreturn]] void Fault(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

web::Engine& TheEngine() {
  static const std::unique_ptr<web::Engine> engine = [] {
    middleware::FixAdminCredential(middleware::ParseTokenDigest(kAdminTokenSha256));
    auto e = web::Engine::Default(web::Mode::Release);
    Register(*e);
    return e;
  }();
  return *engine;
}

// Status line, then header lines, each ended by CR LF, no other control bytes.
void CheckHead(const web::Response& response, const std::string& out, bool head) {
  const std::size_t end = out.find("\r\n\r\n");
  if (end == std::string::npos) Fault("no end of head", out);
  if (out.rfind("HTTP/1.", 0) != 0) Fault("status line", out);
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    const bool lineEnd = (c == '\r' && out[i + 1] == '\n') || (c == '\n' && out[i - 1] == '\r');
    if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7f) Fault("control byte in head", out);
  }
  const bool bodyAllowed = response.status >= 200 && response.status != 204 && response.status != 304;
  const std::size_t sent = out.size() - end - 4;
  if (sent != ((bodyAllowed && !head) ? response.body.size() : 0)) Fault("body length", out);
}

// Reads one request from the front of `rest`; false when none is complete
// (end of input or a parse error, after which the transport closes).
bool ReadRequest(std::string_view& rest, web::RequestParser& parser) {
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t used = 0;
  while (!parser.is_done()) {
    const std::size_t n = parser.put(boost::asio::buffer(rest.data() + used, rest.size() - used), ec);
    used += n;
    if (ec && ec != http::error::need_more) return false;
    if (n == 0 && !parser.is_done()) {
      // Nothing more to take from the input: the peer has closed.
      ec = {};
      parser.put_eof(ec);
      if (ec || !parser.is_done()) return false;
    }
  }
  rest.remove_prefix(used);
  return true;
}

}  // namespace

// Called by libFuzzer only: the access log goes to standard output, which
// the seed replay in the unit tests keeps.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  web::Engine& engine = TheEngine();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string out;
  for (int i = 0; i < kMaxRequests && !rest.empty(); ++i) {
    web::RequestParser parser;
    if (!ReadRequest(rest, parser)) break;
    const unsigned version = parser.Version();
    const bool keepAlive = parser.keep_alive();
    const bool head = parser.Get().method == "HEAD";
    parser.Get().remoteAddress = "127.0.0.1:40000";
    const web::Response response = web::ServeNow(engine, std::move(parser.Get()));
    if (response.status < 100 || response.status > 599) Fault("status", std::to_string(response.status));
    if (response.dropConnection) break;
    const bool keep = keepAlive && !response.closeConnection;
    web::SerializeResponse(response, version, keep, head, out);
    CheckHead(response, out, head);
    if (!keep) break;
  }
  return 0;
}
