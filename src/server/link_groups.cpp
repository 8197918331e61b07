/*
 * Answers the operator's requests to list, save, delete and order groups and to place links in
 * them. The list is put together in memory from two queries, one for groups and one for places.
 * Each write hands the request's fields to one dao call, and its error decides the answer through
 * WriteAnswer.
 */
#include "server/link_groups.hpp"

#include <map>
#include <string_view>

#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "dao/errors_message.hpp"
#include "dao/link_groups.hpp"
#include "logging/logging.hpp"
#include "message/link_groups.hpp"
#include "server/write_answer.hpp"

namespace server {

namespace {

// The answer of a write, a database failure logged under `logic`.
utils::RespValue answerWrite(std::string_view logic, const core::Error& err) {
  // A missing record or a mismatch is answered without a log line; only other errors are logged.
  if (err && !err.Is(dao::NoRecordError) && !err.Is(dao::MismatchError)) {
    logging::Printf("{} ERROR [{}]", logic, core::LogValue(err.Message()));
  }
  return WriteAnswer(err);
}

}  // namespace

core::Awaitable<utils::RespValue> LinkGroupListLogic(web::Context&, message::BaseReqInter&) {
  std::vector<dao::LinkGroup> groups;
  std::vector<dao::LinkPlace> places;
  core::Error err = co_await dao::QueryAllLinkGroups(groups);
  // The places are read only after the groups succeeded, so `err` holds the first failure.
  if (!err) err = co_await dao::QueryAllLinkPlaces(places);
  if (err) {
    logging::Printf("LinkGroupListLogic ERROR [{}]", core::LogValue(err.Message()));
    co_return consts::SystemErrorRespHeader;
  }
  message::LinkGroupListResp resp{consts::SuccessRespHeader, {}};
  // Maps a group's id to its index in the answer: groups 5 and 9 get 0 and 1, so a place in group
  // 9 adds its link to Groups[1]. An index stays right while the vector grows, where a pointer
  // might not.
  std::map<std::int64_t, std::size_t> indexOf;
  for (const dao::LinkGroup& group : groups) {
    indexOf.emplace(group.ID, resp.Groups.size());
    resp.Groups.push_back({group, {}});
  }
  for (const dao::LinkPlace& place : places) {
    // The two queries are separate, so a place may name a group that the first did not return; it
    // is skipped. Links keep the order in which the places were read.
    if (const auto at = indexOf.find(place.GroupID); at != indexOf.end()) {
      resp.Groups[at->second].Links.push_back(place.LinkID);
    }
  }
  co_return resp;
}

core::Awaitable<utils::RespValue> LinkGroupSaveLogic(web::Context&, message::BaseReqInter& req) {
  const auto& save = static_cast<message::LinkGroupSaveReq&>(req);
  // A request that leaves out Shown saves the group as shown, with 1.
  dao::LinkGroup group{save.ID, save.Name, save.Description, 0, save.Shown.value_or(1)};
  const core::Error err = co_await dao::SaveLinkGroup(group);
  if (err) co_return answerWrite("LinkGroupSaveLogic", err);
  // The id comes from `group` as the save left it, not from the request.
  co_return message::LinkGroupSaveResp{consts::SuccessRespHeader, group.ID};
}

core::Awaitable<utils::RespValue> LinkGroupDeleteLogic(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::LinkGroupDeleteReq&>(req);
  co_return answerWrite("LinkGroupDeleteLogic", co_await dao::DeleteLinkGroupByID(deletion.ID));
}

core::Awaitable<utils::RespValue> LinkGroupOrderLogic(web::Context&, message::BaseReqInter& req) {
  const auto& order = static_cast<message::LinkGroupOrderReq&>(req);
  co_return answerWrite("LinkGroupOrderLogic", co_await dao::OrderLinkGroups(order.IDs));
}

core::Awaitable<utils::RespValue> LinkPlaceLogic(web::Context&, message::BaseReqInter& req) {
  const auto& place = static_cast<message::LinkPlaceReq&>(req);
  co_return answerWrite("LinkPlaceLogic", co_await dao::PlaceLink(place.LinkID, place.GroupID, place.Position));
}

core::Awaitable<utils::RespValue> GroupLinkOrderLogic(web::Context&, message::BaseReqInter& req) {
  const auto& order = static_cast<message::GroupLinkOrderReq&>(req);
  co_return answerWrite("GroupLinkOrderLogic", co_await dao::OrderGroupLinks(order.GroupID, order.IDs));
}

}  // namespace server
