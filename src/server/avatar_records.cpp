/*
 * Turns the stored avatar rows into the admin's list, one view per row in the order the query
 * gave. The rows mark missing values with an empty text or a negative time, and viewOf turns these
 * marks into absent fields. A failed read is logged and answered as a system error.
 */
#include "server/avatar_records.hpp"

#include <optional>
#include <string>
#include <vector>

#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "dao/avatar_records.hpp"
#include "logging/logging.hpp"
#include "message/avatars.hpp"
#include "server/link_health.hpp"

namespace server {

namespace {

std::optional<std::string> textOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

message::AvatarRecordView viewOf(const dao::AvatarRecordRow& row) {
  message::AvatarRecordView view;
  view.ID = row.LinkID;
  view.SourceUrl = textOf(row.SourceUrl);
  // Zero is a real time, the epoch; only a negative value leaves the field absent.
  if (row.FetchedAt >= 0) view.FetchedAt = FormatUtcSeconds(row.FetchedAt);
  view.Outcome = textOf(row.Outcome);
  view.Kept = row.Kept != 0;
  return view;
}

}  // namespace

core::Awaitable<utils::RespValue> AdminAvatarsLogic(std::int64_t keptSize) {
  std::vector<dao::AvatarRecordRow> rows;
  if (core::Error err = co_await dao::QueryAvatarRecords(keptSize, rows)) {
    logging::Printf("avatars: reading the avatars failed ({})", core::LogValue(err.Message()));
    co_return consts::SystemErrorRespHeader;
  }
  message::AdminAvatarsResp resp{consts::SuccessRespHeader, {}};
  resp.Avatars.reserve(rows.size());
  for (const dao::AvatarRecordRow& row : rows) resp.Avatars.push_back(viewOf(row));
  co_return resp;
}

}  // namespace server
