#include "server/check_now.hpp"

#include <optional>

#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "dao/link_checks.hpp"
#include "dao/link_health.hpp"
#include "linkcheck/scheduler.hpp"
#include "logging/logging.hpp"
#include "message/link_health.hpp"
#include "server/link_health.hpp"

namespace server {

namespace {

// A live claim holds the link: it is being checked right now (by this
// server's schedule or by another server).
const message::BaseRespHeader kBusyRespHeader{409, "正在检查"};

core::Awaitable<core::Error> readLink(std::int64_t id, dao::LinkHealthRow& row, bool& found) {
  core::Error err = co_await dao::QueryLinkHealth(id, row, found);
  if (err) logging::Printf("link check now: reading link {} failed ({})", id, core::LogValue(err.Message()));
  co_return err;
}

}  // namespace

core::Awaitable<utils::RespValue> CheckNowLogic(linkcheck::Scheduler& checker, std::int64_t id) {
  dao::LinkHealthRow row;
  bool found = false;
  if (co_await readLink(id, row, found)) co_return consts::SystemErrorRespHeader;
  if (!found) co_return consts::ParamErrorRespHeader;
  const dao::DueLink link{row.Link.ID, row.Link.SiteLink, row.Link.ImgLink};
  // Awaited apart from the switch: GCC 12 miscompiles a co_await in a
  // switch's condition (the feeds' fetch-now crashed on that form).
  const linkcheck::CheckNowEnd end = co_await checker.CheckNow(link);
  switch (end) {
    case linkcheck::CheckNowEnd::kChecked:
      break;
    case linkcheck::CheckNowEnd::kBusy:
      co_return kBusyRespHeader;
    case linkcheck::CheckNowEnd::kStopped:
    case linkcheck::CheckNowEnd::kFailed:
      co_return consts::SystemErrorRespHeader;
  }
  if (co_await readLink(id, row, found)) co_return consts::SystemErrorRespHeader;
  std::optional<message::LinkCheckView> view = found ? CheckViewOf(row) : std::nullopt;
  // Deleted while it was checked: the link is gone.
  if (!view) co_return consts::ParamErrorRespHeader;
  co_return message::AdminFriendCheckResp{consts::SuccessRespHeader, std::move(*view)};
}

}  // namespace server
