#include "server/friendship.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "dao/errors_message.hpp"
#include "dao/friendship.hpp"
#include "logging/logging.hpp"
#include "message/friendship.hpp"
#include "server/application_guard.hpp"
#include "server/site_link.hpp"
#include "web/client_address.hpp"

namespace server {

utils::RespValue FriendShipListLogic(web::Context&, message::BaseReqInter&) {
  message::FriendShipListResp resp{consts::SuccessRespHeader, 0, {}};
  if (core::Error err = dao::QueryAllFriendLinkByStatus(message::FriendStatusShown, resp.FriendShipList)) {
    logging::Printf("FriendShipListLogic dao.DB.Find ERROR [{}]\n", core::LogValue(err.Message()));
    return consts::SystemErrorRespHeader;
  }
  resp.Total = static_cast<std::int64_t>(resp.FriendShipList.size());
  return resp;
}

namespace {

utils::RespValue addApplication(const message::FriendApplicationReq& application) {
  dao::FriendShipLink link{0,
                           application.SiteName,
                           application.SiteLink,
                           application.ImgLink,
                           application.Intro,
                           message::FriendStatusApplied};
  if (dao::AddFriendship(link)) {
    logging::Print("FriendApplicationLogic CALL AddFriendship Error !!!");
    return consts::SystemErrorRespHeader;
  }
  return message::FriendApplicationResp{consts::SuccessRespHeader};
}

utils::RespValue tooManyRequests(web::Context& ctx, std::chrono::seconds retryAfter) {
  ctx.SetHeader("Retry-After", std::to_string(retryAfter.count()));
  utils::RespValue answer = consts::TooManyRequestsRespHeader;
  answer.SetStatus(429);
  return answer;
}

// Every application that passed the check takes a token of its client.
std::optional<utils::RespValue> refuseBeyondRate(web::Context& ctx, ApplicationGuard& guard) {
  const std::string client = web::ClientGroup(web::ClientAddress(ctx, web::ClientUse::kGuard));
  const web::TakeOutcome taken = guard.TakeToken(client);
  if (taken.allowed) return std::nullopt;
  if (taken.log) {
    logging::Printf("FriendApplicationLogic: client [{}] applies too often, refused for [{}]s", client,
                    taken.retryAfter.count());
  }
  return tooManyRequests(ctx, taken.retryAfter);
}

std::optional<utils::RespValue> refuseBeyondWaitingCap(web::Context& ctx, ApplicationGuard& guard) {
  std::int64_t waiting = 0;
  if (core::Error err = dao::CountFriendLinksWithStatus(message::FriendStatusApplied, waiting)) {
    logging::Printf("FriendApplicationLogic CALL CountFriendLinksWithStatus Error [{}]", err.Message());
    return consts::SystemErrorRespHeader;
  }
  bool log = false;
  if (!guard.QueueFull(waiting, log)) return std::nullopt;
  if (log) {
    logging::Printf("FriendApplicationLogic: [{}] links wait for approval (max_waiting [{}]), applications refused",
                    waiting, guard.MaxWaiting());
  }
  return tooManyRequests(ctx, std::chrono::seconds(60));
}

// Whether a stored link of any status has the normal form `normalised`.
core::Error isStoredLink(const std::string& normalised, bool& stored) {
  std::vector<dao::FriendShipLink> candidates;
  core::Error err = dao::QueryFriendLinksBySiteLinks(SiteLinkSpellings(normalised), candidates);
  stored = std::any_of(candidates.begin(), candidates.end(),
                       [&](const dao::FriendShipLink& link) { return NormaliseSiteLink(link.SiteLink) == normalised; });
  return err;
}

utils::RespValue addGuardedApplication(web::Context& ctx, ApplicationGuard& guard,
                                       const message::FriendApplicationReq& application) {
  if (auto refused = refuseBeyondRate(ctx, guard)) return *refused;
  if (auto refused = refuseBeyondWaitingCap(ctx, guard)) return *refused;
  if (!guard.RefusesDuplicates()) return addApplication(application);
  const std::string normalised = NormaliseSiteLink(application.SiteLink);
  // An application of the same link in flight on this server stands first.
  const ApplicationGuard::LinkClaim claim = guard.Claim(normalised);
  if (!claim.Held()) return consts::DuplicateRespHeader;
  bool stored = false;
  if (core::Error err = isStoredLink(normalised, stored)) {
    logging::Printf("FriendApplicationLogic CALL QueryFriendLinksBySiteLinks Error [{}]", err.Message());
    return consts::SystemErrorRespHeader;
  }
  if (stored) return consts::DuplicateRespHeader;
  return addApplication(application);
}

}  // namespace

utils::RespValue FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req) {
  const auto& application = static_cast<message::FriendApplicationReq&>(req);
  if (ApplicationGuard* guard = ActiveApplicationGuard()) return addGuardedApplication(ctx, *guard, application);
  return addApplication(application);
}

utils::RespValue FriendDeleteLogic(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::FriendDeleteReq&>(req);
  const core::Error err = dao::DeleteFriendshipByID(deletion.ID);
  if (err.Is(dao::NoRecordError)) return consts::ParamErrorRespHeader;
  if (err) {
    logging::Printf("DELETE Friendship ERROR ! id = [{}]", deletion.ID);
    return consts::SystemErrorRespHeader;
  }
  return message::FriendApplicationResp{consts::SuccessRespHeader};
}

utils::RespValue FriendApprovalLogic(web::Context&, message::BaseReqInter& req) {
  const auto& approval = static_cast<message::FriendApprovalReq&>(req);
  if (dao::UpdateFriendStatusByID(approval.FriendshipID, approval.Result)) {
    logging::Printf("update friendship statue error! fid = [{}]", approval.FriendshipID);
    return consts::SystemErrorRespHeader;
  }
  return message::FriendApprovalResp{consts::SuccessRespHeader};
}

}  // namespace server
