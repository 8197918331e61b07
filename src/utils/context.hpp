#pragma once

#include <concepts>
#include <string>
#include <typeinfo>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "json/writer.hpp"
#include "logging/logging.hpp"
#include "message/header.hpp"
#include "consts/resp_header.hpp"
#include "web/context.hpp"
#include "web/coro.hpp"
#include "web/handler.hpp"

namespace utils {

// A response value: any record the JSON writer renders, rendered once.
class RespValue {
 public:
  RespValue() = default;
  template <class T>
    requires(!std::same_as<T, RespValue>)
  RespValue(const T& value) {  // NOLINT: implicit by design, like returning the record itself
    json::Write(body_, value);
  }
  const std::string& Body() const { return body_; }

 private:
  std::string body_;
};

// A check: an error present means refuse, and the response value is the answer.
struct CheckResult {
  RespValue resp;
  core::Error err;
};

using CheckFunc = CheckResult (*)(web::Context& ctx, message::BaseReqInter& req);
// A logic function is a coroutine: it may wait (for the database).
using LogicFunc = boost::asio::awaitable<RespValue> (*)(web::Context& ctx, message::BaseReqInter& req);

// Writes the response value as JSON with status 200.
void RenderResp(web::Context& ctx, const RespValue& resp);

// The name shown for a uniform handler in the debug route lines.
std::string EasyHandlerName(const char* mangledRecordType);

// The uniform handler of one route: fresh record, decode, check (plain),
// logic (awaited), answer with status 200.
template <class Req>
web::Handler EasyHandler(CheckFunc cf, LogicFunc lf, const Req& /*names the record type*/ = Req{}) {
  auto handle = [cf, lf](web::Context& ctx) -> boost::asio::awaitable<void> {
    Req req{};
    message::BaseReqInter& record = req;
    if (record.JSON(ctx, record)) {
      logging::Print("EasyHandler: BindJSON ERROR!!!");
      RenderResp(ctx, consts::ParamErrorRespHeader);
      co_return;
    }
    CheckResult checked = cf(ctx, record);
    if (checked.err) {
      RenderResp(ctx, checked.resp);
      co_return;
    }
    RenderResp(ctx, co_await lf(ctx, record));
  };
  return web::Handler(std::move(handle), EasyHandlerName(typeid(Req).name()));
}

}  // namespace utils
