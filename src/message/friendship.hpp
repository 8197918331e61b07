#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "dao/table.hpp"
#include "json/writer.hpp"
#include "message/header.hpp"

namespace message {

// The states of a friendship link, as stored in its status column.
inline constexpr std::int64_t FriendStatusApplied = 1;  // waiting for the owner; not listed
inline constexpr std::int64_t FriendStatusShown = 2;    // listed
inline constexpr std::int64_t FriendStatusHidden = 3;   // not listed

struct FriendShipListReq : JSONRequest<FriendShipListReq> {
  // No members to read, but the record still goes through the same JSON call as the other
  // requests.
  static constexpr auto Fields() { return std::tuple{}; }
};

// Also embedded in the administrator's edit request, so a member added here becomes part of that
// body too.
struct FriendApplicationReq : JSONRequest<FriendApplicationReq> {
  std::string SiteName;
  std::string SiteLink;
  std::string ImgLink;
  std::string Intro;

  static constexpr auto Fields() {
    return std::tuple{core::Member("siteName", &FriendApplicationReq::SiteName),
                      core::Member("siteLink", &FriendApplicationReq::SiteLink),
                      core::Member("imgLink", &FriendApplicationReq::ImgLink),
                      core::Member("intro", &FriendApplicationReq::Intro)};
  }
};

// An application whose optional "email" member is read too (when applicants
// are mailed the decision); null or absent leaves it empty.
struct FriendApplicationWithEmailReq : FriendApplicationReq {
  std::string Email;

  static constexpr auto Fields() {
    // Appends to the base's list, so a member added to the plain application is read here as well.
    return std::tuple_cat(FriendApplicationReq::Fields(),
                          std::tuple{core::Member("email", &FriendApplicationWithEmailReq::Email)});
  }

  // The inherited version casts to FriendApplicationReq and would decode by that type's Fields(),
  // leaving Email unread. This one casts to the derived type so that the longer list applies; a
  // record of another type gives an error before the body is read.
  core::Error JSON(web::Context& ctx, BaseReqInter& jsonReq) override {
    auto* record = dynamic_cast<FriendApplicationWithEmailReq*>(&jsonReq);
    if (record == nullptr) return core::Error("request record of another type");
    return json::Decode(ctx.Body(), *record);
  }
};

struct FriendApprovalReq : JSONRequest<FriendApprovalReq> {
  // The JSON name is "id", unlike the C++ name; renaming the member leaves the wire format as it
  // is, while changing the string breaks clients.
  std::int64_t FriendshipID = 0;
  std::int64_t Result = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &FriendApprovalReq::FriendshipID),
                      core::Member("result", &FriendApprovalReq::Result)};
  }
};

struct FriendDeleteReq : JSONRequest<FriendDeleteReq> {
  std::int64_t ID = 0;

  static constexpr auto Fields() { return std::tuple{core::Member("id", &FriendDeleteReq::ID)}; }
};

// The list's answer; its list either the links or their JSON text as it
// was rendered while they were read.
template <class List>
struct FriendShipListRespOf {
  BaseRespHeader Header;
  std::int64_t Total = 0;
  List FriendShipList;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &FriendShipListRespOf::Header),
                      core::Member("total", &FriendShipListRespOf::Total),
                      core::Member("friendShipList", &FriendShipListRespOf::FriendShipList)};
  }
};
using FriendShipListResp = FriendShipListRespOf<std::vector<dao::FriendShipLink>>;
using FriendShipListText = FriendShipListRespOf<json::Rendered>;

struct FriendApplicationResp {
  BaseRespHeader Header;
  static constexpr auto Fields() { return std::tuple{core::Member("header", &FriendApplicationResp::Header)}; }
};

struct FriendApprovalResp {
  BaseRespHeader Header;
  static constexpr auto Fields() { return std::tuple{core::Member("header", &FriendApprovalResp::Header)}; }
};

}  // namespace message
