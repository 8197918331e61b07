#pragma once

#include <string>
#include <tuple>

#include "message/header.hpp"

namespace message {

// The operator's "fetch now" of a link's avatar: how the fetch ended ("ok",
// "not_modified", "not_image", "too_large", or a fetch outcome of the checker).
struct AvatarFetchView {
  std::string Outcome;

  static constexpr auto Fields() { return std::tuple{core::Member("outcome", &AvatarFetchView::Outcome)}; }
};

struct AdminAvatarFetchResp {
  BaseRespHeader Header;
  AvatarFetchView Avatar;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminAvatarFetchResp::Header),
                      core::Member("avatar", &AdminAvatarFetchResp::Avatar)};
  }
};

}  // namespace message
