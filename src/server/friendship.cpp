/*
 * Serves the public list of friendship links and writes applications, deletions and approvals. The
 * list is read through one SharedList. An application passes through the steps of LinkHooks, the
 * first one outermost, and ends in addApplication, which stores it; GuardApplications makes one
 * such step, which checks the client's rate, then the waiting links, then duplicates. The With
 * functions return the plain logic when no hook applies, and otherwise a closure that owns its
 * copy of the hooks.
 */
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
#include "json/writer.hpp"
#include "logging/logging.hpp"
#include "message/friendship.hpp"
#include "server/application_guard.hpp"
#include "server/shared_list.hpp"
#include "server/site_link.hpp"

namespace server {

namespace {

// The links are written out as they are read: no record of its own for each.
core::Awaitable<ListRead> readFriendShipList() {
  message::FriendShipListText resp{consts::SuccessRespHeader, 0, {"["}};
  std::string& list = resp.FriendShipList.text;
  // The text already holds the opening bracket, so each call only appends. The references stay
  // valid because the query is awaited within this frame.
  const auto render = [&resp, &list](const dao::FriendShipLink& link) {
    // Total is both the count and the test for the first link: links a and b give "[a,b]" and a
    // Total of 2, with no comma before a.
    if (resp.Total++ != 0) list += ',';
    json::Write(list, link);
  };
  // On a failure the half-written text, which still lacks its closing bracket, is dropped and only
  // the error goes back.
  if (core::Error err = co_await dao::EachFriendLinkByStatus(message::FriendStatusShown, render)) {
    co_return ListRead{err, {}};
  }
  // With no links shown the text becomes "[]", still a valid array.
  list += ']';
  co_return Listed(resp);
}

void logFriendShipListFailure(const core::Error& err) {
  logging::Printf("FriendShipListLogic dao.DB.Find ERROR [{}]\n", core::LogValue(err.Message()));
}

// One object for all logics that FriendShipListLogicWith returns, so requests from different
// routes can meet on the same read.
SharedList friendShipLists(readFriendShipList, logFriendShipListFailure);

}  // namespace

utils::LogicFunc FriendShipListLogicWith(ListReads reads) {
  return [reads](web::Context&, message::BaseReqInter&) { return friendShipLists.Answer(reads); };
}

namespace {

// The applicant's address, when the record reads one.
std::string emailOf(const message::FriendApplicationReq& application) {
  // The request has an address only when it was read into the derived record; for the plain record
  // the cast gives null and the address is empty.
  const auto* withEmail = dynamic_cast<const message::FriendApplicationWithEmailReq*>(&application);
  return withEmail != nullptr ? withEmail->Email : std::string();
}

// The hooks of one write, none when there are no statements to add.
const std::vector<dao::LinkTxHook>* txHooksOf(const std::vector<dao::LinkTxHook>& hooks) {
  // The pointer refers to the caller's vector, which must live until the write has ended.
  return hooks.empty() ? nullptr : &hooks;
}

core::Awaitable<utils::RespValue> addApplication(const message::FriendApplicationReq& application,
                                                 const std::vector<dao::LinkTxHook>* hooks) {
  // The status is set here and does not come from the request, so an applicant cannot choose it.
  dao::FriendShipLink link{0,
                           application.SiteName,
                           application.SiteLink,
                           application.ImgLink,
                           application.Intro,
                           message::FriendStatusApplied};
  const core::Error failed = co_await dao::AddFriendship(link, emailOf(application), hooks);
  if (failed) {
    logging::Print("FriendApplicationLogic CALL AddFriendship Error !!!");
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::FriendApplicationResp{consts::SuccessRespHeader};
}

utils::RespValue tooManyRequests(web::Context& ctx, std::chrono::seconds retryAfter) {
  ctx.SetHeader("Retry-After", std::to_string(retryAfter.count()));
  // The status goes on the copied answer, so the shared header constant stays as it is.
  utils::RespValue answer = consts::TooManyRequestsRespHeader;
  answer.SetStatus(429);
  return answer;
}

// Every application that passed the check takes a token of its client.
std::optional<utils::RespValue> refuseBeyondRate(web::Context& ctx, ApplicationGuard& guard) {
  // The token is taken before the later checks, so an application they refuse has still used up
  // one of its client's.
  const std::string client = guard.ClientGroupOf(ctx);
  const TakeOutcome taken = guard.TakeToken(client);
  if (taken.allowed) return std::nullopt;
  // The guard decides which refusals are logged, so a client that keeps applying need not fill the
  // log.
  if (taken.log) {
    logging::Printf("FriendApplicationLogic: client [{}] applies too often, refused for [{}]s", client,
                    taken.retryAfter.count());
  }
  return tooManyRequests(ctx, taken.retryAfter);
}

core::Awaitable<std::optional<utils::RespValue>> refuseBeyondWaitingCap(web::Context& ctx, ApplicationGuard& guard) {
  std::int64_t waiting = 0;
  // A count that cannot be read refuses the application: without it the cap could not be kept.
  if (core::Error err = co_await dao::CountFriendLinksWithStatus(message::FriendStatusApplied, waiting)) {
    logging::Printf("FriendApplicationLogic CALL CountFriendLinksWithStatus Error [{}]", core::LogValue(err.Message()));
    co_return utils::RespValue(consts::SystemErrorRespHeader);
  }
  bool log = false;
  if (!guard.QueueFull(waiting, log)) co_return std::nullopt;
  if (log) {
    logging::Printf("FriendApplicationLogic: [{}] links wait for approval (max_waiting [{}]), applications refused",
                    waiting, guard.MaxWaiting());
  }
  // Unlike the rate's refusal, this one has no computed wait: the client is told 60 seconds,
  // however many links are waiting.
  co_return tooManyRequests(ctx, std::chrono::seconds(60));
}

// Whether a stored link of any status has the normal form `normalised`.
core::Awaitable<core::Error> isStoredLink(const std::string& normalised, bool& stored) {
  std::vector<dao::FriendShipLink> candidates;
  const std::vector<std::string> spellings = SiteLinkSpellings(normalised);
  // The query only narrows the rows down to known spellings; the comparison below decides, so a
  // row with another normal form does not count. The caller must look at the error before
  // `stored`.
  core::Error err = co_await dao::QueryFriendLinksBySiteLinks(spellings, candidates);
  stored = std::any_of(candidates.begin(), candidates.end(),
                       [&](const dao::FriendShipLink& link) { return NormaliseSiteLink(link.SiteLink) == normalised; });
  co_return err;
}

core::Awaitable<utils::RespValue> addGuardedApplication(web::Context& ctx, ApplicationGuard& guard,
                                                        const message::FriendApplicationReq& application,
                                                        const StoreApplication& store) {
  // The rate comes first because it needs no query: a client beyond it is turned away before the
  // database is asked to count.
  if (auto refused = refuseBeyondRate(ctx, guard)) co_return *refused;
  if (auto refused = co_await refuseBeyondWaitingCap(ctx, guard)) co_return *refused;
  // With duplicates allowed the link is neither claimed nor looked up.
  if (!guard.RefusesDuplicates()) co_return co_await store();
  const std::string normalised = NormaliseSiteLink(application.SiteLink);
  // An application of the same link in flight on this server stands first.
  const ApplicationGuard::LinkClaim claim = guard.Claim(normalised);
  if (!claim.Held()) co_return consts::DuplicateRespHeader;
  bool stored = false;
  if (core::Error err = co_await isStoredLink(normalised, stored)) {
    logging::Printf("FriendApplicationLogic CALL QueryFriendLinksBySiteLinks Error [{}]",
                    core::LogValue(err.Message()));
    co_return consts::SystemErrorRespHeader;
  }
  if (stored) co_return consts::DuplicateRespHeader;
  // `claim` lives in this frame until the store has answered, so the lookup and the write both
  // happen under it. Letting it go earlier would open a gap in which a second application finds no
  // stored link.
  co_return co_await store();
}

// The steps from `step` on around the store, the store last.
core::Awaitable<utils::RespValue> applyThrough(const LinkHooks& hooks, std::size_t step, web::Context& ctx,
                                               const message::FriendApplicationReq& application) {
  // With two steps, step 0 gets a store that calls this with 1, step 1 one that calls it with 2,
  // and 2 equals the size, so the application is stored. A step that never calls its store ends
  // the chain with its own answer.
  if (step == hooks.aroundApplication.size()) {
    co_return co_await addApplication(application, txHooksOf(hooks.inTransaction.application));
  }
  // `step` is captured by value, the rest by reference: each outer call waits for the inner one,
  // so the references outlast the chain.
  co_return co_await hooks.aroundApplication[step](
      ctx, application, [&hooks, step, &ctx, &application] { return applyThrough(hooks, step + 1, ctx, application); });
}

}  // namespace

core::Awaitable<utils::RespValue> FriendApplicationLogic(web::Context&, message::BaseReqInter& req) {
  co_return co_await addApplication(static_cast<message::FriendApplicationReq&>(req), nullptr);
}

utils::LogicFunc FriendApplicationLogicWith(const LinkHooks& hooks) {
  // Both lists must be empty: statements for the transaction need applyThrough even when there are
  // no steps.
  if (hooks.aroundApplication.empty() && hooks.inTransaction.application.empty()) return FriendApplicationLogic;
  // applyThrough keeps a reference to the closure's copy of `hooks`, so the returned logic must
  // outlive the requests it has started.
  return [hooks](web::Context& ctx, message::BaseReqInter& req) {
    return applyThrough(hooks, 0, ctx, static_cast<const message::FriendApplicationReq&>(req));
  };
}

ApplicationStep GuardApplications(ApplicationGuard& guard) {
  return [&guard](web::Context& ctx, const message::FriendApplicationReq& application, const StoreApplication& store) {
    return addGuardedApplication(ctx, guard, application, store);
  };
}

core::Awaitable<utils::RespValue> FriendDeleteLogic(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::FriendDeleteReq&>(req);
  const core::Error err = co_await dao::DeleteFriendshipByID(deletion.ID);
  // A missing link is tested before the general error, which would otherwise log it and answer it
  // as a system error.
  if (err.Is(dao::NoRecordError)) co_return consts::ParamErrorRespHeader;
  if (err) {
    logging::Printf("DELETE Friendship ERROR ! id = [{}]", deletion.ID);
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::FriendApplicationResp{consts::SuccessRespHeader};
}

namespace {

// Shared by both approval logics; `hooks` is null for the plain one.
core::Awaitable<utils::RespValue> approve(const message::FriendApprovalReq& approval,
                                          const std::vector<dao::LinkTxHook>* hooks) {
  const core::Error failed = co_await dao::UpdateFriendStatusByID(approval.FriendshipID, approval.Result, hooks);
  if (failed) {
    logging::Printf("update friendship statue error! fid = [{}]", approval.FriendshipID);
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::FriendApprovalResp{consts::SuccessRespHeader};
}

}  // namespace

core::Awaitable<utils::RespValue> FriendApprovalLogic(web::Context&, message::BaseReqInter& req) {
  co_return co_await approve(static_cast<message::FriendApprovalReq&>(req), nullptr);
}

utils::LogicFunc FriendApprovalLogicWith(const LinkHooks& hooks) {
  if (hooks.inTransaction.statusChange.empty()) return FriendApprovalLogic;
  // Only the status change's statements are copied. `approve` gets a pointer into the closure,
  // which must therefore live until the update is done.
  return [txHooks = hooks.inTransaction.statusChange](web::Context&, message::BaseReqInter& req) {
    return approve(static_cast<const message::FriendApprovalReq&>(req), &txHooks);
  };
}

}  // namespace server
