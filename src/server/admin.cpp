/*
 * Answers the admin requests that list and update friend links and delete and rename tags. The
 * list first counts the links by status, derives the total from those counts, and then reads one
 * page of rows. The three writes pass their dao result through WriteAnswer. Each handler downcasts
 * its request without a check, so a route must pair it with the matching request type.
 */
#include "server/admin.hpp"

#include <limits>

#include "consts/resp_header.hpp"
#include "dao/admin_friendship.hpp"
#include "dao/admin_tag.hpp"
#include "logging/logging.hpp"
#include "message/admin.hpp"
#include "server/write_answer.hpp"

namespace server {

namespace {

// Counts are added rather than assigned, so several rows with unlisted statuses sum up in Other
// and no row is lost from the total.
message::FriendLinkCounts tally(const std::vector<dao::FriendStatusCount>& rows) {
  message::FriendLinkCounts counts;
  for (const dao::FriendStatusCount& row : rows) {
    switch (row.Status) {
      case message::FriendStatusApplied:
        counts.Applied += row.Count;
        break;
      case message::FriendStatusShown:
        counts.Shown += row.Count;
        break;
      case message::FriendStatusHidden:
        counts.Hidden += row.Count;
        break;
      default:
        counts.Other += row.Count;
        break;
    }
  }
  return counts;
}

// A status outside the three named ones means no filter here and gives the sum of all four counts.
std::int64_t matching(const message::FriendLinkCounts& counts, std::int64_t status) {
  switch (status) {
    case message::FriendStatusApplied:
      return counts.Applied;
    case message::FriendStatusShown:
      return counts.Shown;
    case message::FriendStatusHidden:
      return counts.Hidden;
    default:
      return counts.Applied + counts.Shown + counts.Hidden + counts.Other;
  }
}

}  // namespace

// Rows to skip for 1-based `page`; a page past any table's end stays past it.
std::int64_t AdminListOffset(std::int64_t page, std::int64_t size) {
  // Dividing first avoids an overflow in the product below. Page 3 of size 20 skips 40 rows; with
  // size 20, a page - 1 above 461168601842738790 gives the largest offset instead. Both page and
  // size must be at least 1, as a size of 0 would divide by zero.
  if (page - 1 > std::numeric_limits<std::int64_t>::max() / size) return std::numeric_limits<std::int64_t>::max();
  return (page - 1) * size;
}

core::Awaitable<utils::RespValue> AdminFriendListLogic(web::Context&, message::BaseReqInter& req) {
  const auto& list = static_cast<message::AdminFriendListReq&>(req);
  // A zero page or size stands for the default, which also keeps a zero size away from the
  // division in AdminListOffset.
  const std::int64_t page = list.Page == 0 ? message::AdminListDefaultPage : list.Page;
  const std::int64_t size = list.Size == 0 ? message::AdminListDefaultSize : list.Size;
  std::vector<dao::FriendStatusCount> rows;
  if (core::Error err = co_await dao::CountFriendLinksByStatus(rows)) {
    logging::Printf("AdminFriendListLogic CountFriendLinksByStatus ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  // Counts covers every status whatever the filter, while Total below follows the filter, so the
  // two differ when one status is asked for.
  message::AdminFriendListResp resp{consts::SuccessRespHeader, 0, tally(rows), {}};
  resp.Total = matching(resp.Counts, list.Status);
  if (core::Error err =
          co_await dao::QueryFriendLinkPage(list.Status, AdminListOffset(page, size), size, resp.FriendShipList)) {
    logging::Printf("AdminFriendListLogic QueryFriendLinkPage ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  co_return resp;
}

core::Awaitable<utils::RespValue> AdminFriendUpdateLogic(web::Context&, message::BaseReqInter& req) {
  const auto& update = static_cast<message::AdminFriendUpdateReq&>(req);
  const dao::FriendShipLink link{update.ID,           update.Link.SiteName, update.Link.SiteLink,
                                 update.Link.ImgLink, update.Link.Intro,    0};
  co_return WriteAnswer(co_await dao::UpdateFriendLinkByID(link));
}

core::Awaitable<utils::RespValue> AdminTagDeleteLogic(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::AdminTagDeleteReq&>(req);
  co_return WriteAnswer(co_await dao::DeleteTagByID(deletion.ID));
}

core::Awaitable<utils::RespValue> AdminTagRenameLogic(web::Context&, message::BaseReqInter& req) {
  const auto& rename = static_cast<message::AdminTagRenameReq&>(req);
  co_return WriteAnswer(co_await dao::RenameTagByID(rename.ID, rename.Tag.TagName));
}

}  // namespace server
