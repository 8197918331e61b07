/*
 * Turns stored link checks into the view that operators see and answers the paged health list.
 * CheckViewOf maps the marker values of a row to absent fields and writes its times with
 * FormatUtcSeconds. AdminFriendHealthLogic applies it to each row of one page, and the export
 * builds its entries with the same function.
 */
#include "server/link_health.hpp"

#include <fmt/format.h>

#include <ctime>

#include "consts/resp_header.hpp"
#include "logging/logging.hpp"
#include "message/admin.hpp"
#include "server/admin.hpp"

namespace server {

std::string FormatUtcSeconds(std::int64_t epochMs) {
  // Rounds down before 1970 too: -1 ms gives -((1 + 999) / 1000) = -1, the second that contains
  // it, where plain division would give 0.
  const std::int64_t seconds = epochMs >= 0 ? epochMs / 1000 : -((-epochMs + 999) / 1000);
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&at, &parts);
  // Four digits of year whatever the year (strftime's %Y writes 505, not 0505).
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::optional<message::LinkCheckView> CheckViewOf(const dao::LinkHealthRow& row) {
  if (row.Checked == 0) return std::nullopt;
  message::LinkCheckView view;
  view.CheckedAt = FormatUtcSeconds(row.CheckedAt);
  view.Outcome = row.Outcome;
  if (row.HttpStatus != 0) view.HttpStatus = row.HttpStatus;
  if (!row.FinalUrl.empty()) view.FinalUrl = row.FinalUrl;
  view.ElapsedMs = row.ElapsedMs;
  view.Failures = row.Failures;
  // Zero is a real time here, so a negative value marks that there is none, unlike HttpStatus,
  // where 0 does.
  if (row.LastOkAt >= 0) view.LastOkAt = FormatUtcSeconds(row.LastOkAt);
  // Three states: a negative value leaves the field out, 1 is true, 0 is false.
  if (row.Backlink >= 0) view.Backlink = row.Backlink == 1;
  if (!row.Image.empty()) view.Image = row.Image;
  return view;
}

core::Awaitable<utils::RespValue> AdminFriendHealthLogic(web::Context&, message::BaseReqInter& req) {
  const auto& health = static_cast<message::AdminFriendHealthReq&>(req);
  const std::int64_t page = health.Page == 0 ? message::AdminListDefaultPage : health.Page;
  const std::int64_t size = health.Size == 0 ? message::AdminListDefaultSize : health.Size;
  std::vector<dao::LinkHealthRow> rows;
  message::AdminFriendHealthResp resp{consts::SuccessRespHeader, 0, {}};
  if (core::Error err = co_await dao::QueryLinkHealthPage(health.Status, health.Outcome, AdminListOffset(page, size),
                                                          size, rows, resp.Total)) {
    logging::Printf("AdminFriendHealthLogic QueryLinkHealthPage ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  for (const dao::LinkHealthRow& row : rows) resp.Links.push_back({row.Link, CheckViewOf(row)});
  co_return resp;
}

}  // namespace server
