#pragma once

// The operator's list of every link's avatar: how its last fetch ended and
// whether an image of it is kept.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

struct AvatarRecordRow {
  std::int64_t LinkID = 0;
  std::string SourceUrl;        // the address last fetched; empty: never fetched
  std::int64_t FetchedAt = -1;  // UTC milliseconds; -1: never fetched
  std::string Outcome;          // empty: never fetched
  std::int64_t Kept = 0;        // 1: an image is kept

  static constexpr auto Fields() {
    return std::tuple{core::Column("linkId", &AvatarRecordRow::LinkID, "link_id"),
                      core::Column("sourceUrl", &AvatarRecordRow::SourceUrl, "source_url"),
                      core::Column("fetchedAt", &AvatarRecordRow::FetchedAt, "fetched_at"),
                      core::Column("outcome", &AvatarRecordRow::Outcome, "outcome"),
                      core::Column("kept", &AvatarRecordRow::Kept, "kept")};
  }
};

// Every link by id; `kept` looks at the images of `keptSize`.
core::Awaitable<core::Error> QueryAvatarRecords(std::int64_t keptSize, std::vector<AvatarRecordRow>& rows);

}  // namespace dao
