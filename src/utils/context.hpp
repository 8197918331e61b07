#pragma once

#include <concepts>
#include <functional>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "json/writer.hpp"
#include "logging/logging.hpp"
#include "message/header.hpp"
#include "consts/resp_header.hpp"
#include "web/answer_body.hpp"
#include "web/context.hpp"
#include "web/coro.hpp"
#include "web/handler.hpp"

namespace utils {

// A response value: any record the JSON writer renders, rendered once, and
// the HTTP status it is sent with (200 unless set).
class RespValue {
 public:
  RespValue() = default;
  template <class T>
    requires(!std::same_as<T, RespValue>)
  RespValue(const T& value) {  // NOLINT: implicit by design, like returning the record itself
    std::string text;
    json::Write(text, value);
    body_ = std::move(text);
    if constexpr (std::same_as<T, message::BaseRespHeader>) {
      code_ = value.Code;
    } else if constexpr (requires { value.Header.Code; }) {
      code_ = value.Header.Code;
    }
  }
  std::string_view Body() const { return body_.View(); }
  // The rendered text, taken over (the value keeps an empty body).
  web::AnswerBody TakeBody() { return std::move(body_); }
  // Makes the rendered text shared: copies of the value then hold one text.
  RespValue& ShareBody() {
    body_.Share();
    return *this;
  }
  int Status() const { return status_; }
  RespValue& SetStatus(int status) {
    status_ = status;
    return *this;
  }
  // The header's code; 0 when the record has no header.
  std::int64_t Code() const { return code_; }

 private:
  web::AnswerBody body_;
  int status_ = 200;
  std::int64_t code_ = 0;
};

// A check: an error present means refuse, and the response value is the answer.
struct CheckResult {
  RespValue resp;
  core::Error err;
};

using CheckFunc = CheckResult (*)(web::Context& ctx, message::BaseReqInter& req);
// A check that waits (for the database) is a coroutine.
using WaitingCheckFunc = core::Awaitable<CheckResult> (*)(web::Context& ctx, message::BaseReqInter& req);
// A logic function is a coroutine: it may wait (for the database). A
// function, or one bound to what it was built with (a guard).
using LogicFunc = std::function<core::Awaitable<RespValue>(web::Context& ctx, message::BaseReqInter& req)>;

// Writes the response value as JSON with its status, its code noted as the
// request's outcome. The value's text becomes the answer's body, uncopied.
void RenderResp(web::Context& ctx, RespValue resp);

// The name shown for a uniform handler in the debug route lines.
std::string EasyHandlerName(const char* mangledRecordType);

// The uniform handler of one route: fresh record, decode, check (plain or
// awaited), logic (awaited), answer with status 200.
template <class Req, class Check>
  requires std::same_as<Check, CheckFunc> || std::same_as<Check, WaitingCheckFunc>
web::Handler EasyHandler(Check cf, LogicFunc lf, const Req& /*names the record type*/ = Req{}) {
  auto handle = [cf, lf](web::Context& ctx) -> core::Awaitable<void> {
    Req req{};
    message::BaseReqInter& record = req;
    if (record.JSON(ctx, record)) {
      logging::Print("EasyHandler: BindJSON ERROR!!!");
      RenderResp(ctx, consts::ParamErrorRespHeader);
      co_return;
    }
    CheckResult checked;
    if constexpr (std::same_as<Check, CheckFunc>) {
      checked = cf(ctx, record);
    } else {
      checked = co_await cf(ctx, record);
    }
    if (checked.err) {
      RenderResp(ctx, std::move(checked.resp));
      co_return;
    }
    RenderResp(ctx, co_await lf(ctx, record));
  };
  return web::Handler(std::move(handle), EasyHandlerName(typeid(Req).name()));
}

}  // namespace utils
