#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dao/table.hpp"
#include "message/header.hpp"

namespace message {

// The operator's view of the links' health: a status (0 = every status), an
// outcome filter ("failing", "ok", "unchecked", "no_backlink"; empty: all),
// and the paging of the admin list.
struct AdminFriendHealthReq : JSONRequest<AdminFriendHealthReq> {
  std::int64_t Status = 0;
  std::string Outcome;
  std::int64_t Page = 0;
  std::int64_t Size = 0;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("status", &AdminFriendHealthReq::Status), core::Member("outcome", &AdminFriendHealthReq::Outcome),
        core::Member("page", &AdminFriendHealthReq::Page), core::Member("size", &AdminFriendHealthReq::Size)};
  }
};

// A link's last check; times as RFC 3339 text in UTC.
struct LinkCheckView {
  std::optional<std::string> CheckedAt;
  std::string Outcome;
  std::optional<std::int64_t> HttpStatus;
  std::optional<std::string> FinalUrl;
  std::int64_t ElapsedMs = 0;
  std::int64_t Failures = 0;
  std::optional<std::string> LastOkAt;
  std::optional<bool> Backlink;
  std::optional<std::string> Image;

  static constexpr auto Fields() {
    return std::tuple{core::Member("checkedAt", &LinkCheckView::CheckedAt),
                      core::Member("outcome", &LinkCheckView::Outcome),
                      core::Member("httpStatus", &LinkCheckView::HttpStatus),
                      core::Member("finalUrl", &LinkCheckView::FinalUrl),
                      core::Member("elapsedMs", &LinkCheckView::ElapsedMs),
                      core::Member("failures", &LinkCheckView::Failures),
                      core::Member("lastOkAt", &LinkCheckView::LastOkAt),
                      core::Member("backlink", &LinkCheckView::Backlink),
                      core::Member("image", &LinkCheckView::Image)};
  }
};

// A link as the admin list writes it, and its last check (null: never checked).
struct LinkHealthEntry {
  dao::FriendShipLink Link;
  std::optional<LinkCheckView> Check;

  static constexpr auto Fields() {
    return std::tuple{core::Embedded(&LinkHealthEntry::Link), core::Member("check", &LinkHealthEntry::Check)};
  }
};

struct AdminFriendHealthResp {
  BaseRespHeader Header;
  std::int64_t Total = 0;
  std::vector<LinkHealthEntry> Links;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminFriendHealthResp::Header),
                      core::Member("total", &AdminFriendHealthResp::Total),
                      core::Member("links", &AdminFriendHealthResp::Links)};
  }
};

// The operator's "check now" of one link, and its answer: the check just made.
struct AdminFriendCheckReq : JSONRequest<AdminFriendCheckReq> {
  std::int64_t ID = 0;

  static constexpr auto Fields() { return std::tuple{core::Member("id", &AdminFriendCheckReq::ID)}; }
};

struct AdminFriendCheckResp {
  BaseRespHeader Header;
  LinkCheckView Check;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminFriendCheckResp::Header),
                      core::Member("check", &AdminFriendCheckResp::Check)};
  }
};

}  // namespace message
