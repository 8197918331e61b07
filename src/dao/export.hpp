#pragma once

// The reads and writes of the export and the import: every tag and link, a
// link with its check and its applicant's address, all on one transaction.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "dao/link_health.hpp"
#include "dao/table.hpp"
#include "sql/sql.hpp"

namespace dao {

// What a read of the links brings besides their own columns.
struct LinkReadOptions {
  bool checks = false;    // each link's `link_checks` row
  bool contacts = false;  // each link's `applicant_contacts` row
  bool lock = false;      // FOR UPDATE: what was read stays so until the transaction ends
};

// A link with its check (Health.Checked == 0: none) and its applicant's address.
struct ExportLinkRow {
  LinkHealthRow Health;
  std::int64_t HasEmail = 0;
  std::string Email;

  static constexpr auto Fields() {
    return std::tuple{core::Embedded(&ExportLinkRow::Health),
                      core::Column("hasEmail", &ExportLinkRow::HasEmail, "hasEmail"),
                      core::Column("email", &ExportLinkRow::Email, "email")};
  }
};

// Every row of each table, in no particular order.
core::Awaitable<core::Error> ReadAllTags(sql::Tx& tx, bool lock, std::vector<Tag>& tags);
core::Awaitable<core::Error> ReadAllLinks(sql::Tx& tx, const LinkReadOptions& options,
                                          std::vector<ExportLinkRow>& links);

// Writes the check of `row` (its LinkHealthRow marks for the absent values)
// as the `link_checks` row of row.Link.ID. A new row is due at `dueAtMs`; an
// existing one keeps its due time, its claim and the checker's mark.
core::Awaitable<core::Error> WriteLinkCheck(sql::Tx& tx, const LinkHealthRow& row, std::int64_t dueAtMs);

// Sets the applicant's address of the link, in place of any it had.
core::Awaitable<core::Error> SetApplicantContact(sql::Tx& tx, std::int64_t linkID, const std::string& email);

}  // namespace dao
