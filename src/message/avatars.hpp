#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

// A link's avatar in the operator's list; times as RFC 3339 text in UTC,
// null when never fetched.
struct AvatarRecordView {
  std::int64_t ID = 0;
  std::optional<std::string> SourceUrl;
  std::optional<std::string> FetchedAt;
  std::optional<std::string> Outcome;
  bool Kept = false;  // an image is kept

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("id", &AvatarRecordView::ID), core::Member("sourceUrl", &AvatarRecordView::SourceUrl),
        core::Member("fetchedAt", &AvatarRecordView::FetchedAt), core::Member("outcome", &AvatarRecordView::Outcome),
        core::Member("kept", &AvatarRecordView::Kept)};
  }
};

struct AdminAvatarsReq : JSONRequest<AdminAvatarsReq> {
  static constexpr auto Fields() { return std::tuple{}; }
};

struct AdminAvatarsResp {
  BaseRespHeader Header;
  std::vector<AvatarRecordView> Avatars;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminAvatarsResp::Header),
                      core::Member("avatars", &AdminAvatarsResp::Avatars)};
  }
};

}  // namespace message
