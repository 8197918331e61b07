#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "json/reader.hpp"
#include "web/context.hpp"

namespace message {

// The outcome record of every JSON answer of the feature routes.
struct BaseRespHeader {
  std::int64_t Code = 0;
  std::string Msg;

  static constexpr auto Fields() {
    return std::tuple{core::Member("code", &BaseRespHeader::Code), core::Member("msg", &BaseRespHeader::Msg)};
  }
};

// The contract of every request record: decode the current request's body
// into the record that `jsonReq` refers to.
class BaseReqInter {
 public:
  virtual ~BaseReqInter() = default;
  virtual core::Error JSON(web::Context& ctx, BaseReqInter& jsonReq) = 0;
};

// The one way every request record implements JSON: the body, read as JSON
// whatever its Content-Type, decoded into the record in place.
template <class Self>
class JSONRequest : public BaseReqInter {
 public:
  core::Error JSON(web::Context& ctx, BaseReqInter& jsonReq) override {
    auto* record = dynamic_cast<Self*>(&jsonReq);
    if (record == nullptr) return core::Error("request record of another type");
    return json::Decode(ctx.Body(), *record);
  }
};

}  // namespace message
