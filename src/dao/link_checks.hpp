#pragma once

// The link checker's store: one `link_checks` row per checked link, claimed
// by one server at a time. Every time is compared and written with the
// database's clock (UTC milliseconds), so that several servers agree.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

struct OutboxChannels;

// How long a claim holds before another server may take the link.
inline constexpr std::int64_t kClaimMs = 60000;

// In the approval's transaction: the owner's decision wins over the
// checker's, so the link is no longer one that the checker hid.
core::Awaitable<core::Error> ClearCheckerMark(sql::Tx& tx, std::int64_t linkID);

// A link due for a check, as the scheduler claims it.
struct DueLink {
  std::int64_t ID = 0;
  std::string SiteLink;
  std::string ImgLink;

  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &DueLink::ID, "id"), core::Column("siteLink", &DueLink::SiteLink, "siteLink"),
                      core::Column("imgLink", &DueLink::ImgLink, "imgLink")};
  }
};

// What a finished check writes.
struct CheckWrite {
  std::int64_t LinkID = 0;
  std::string Claim;  // the claim the check ran under
  std::string Outcome;
  std::int64_t HttpStatus = 0;  // 0: none (written as NULL)
  std::string FinalUrl;
  std::int64_t ElapsedMs = 0;
  std::optional<bool> Backlink;
  std::optional<std::string> Image;
};

// Gives every waiting or shown link without a row a row of its own: a
// waiting one due at once, a shown one at a random moment of the next
// `intervalMs`, so that the checks spread over the interval.
core::Awaitable<core::Error> AddMissingLinkChecks(std::int64_t intervalMs);

// Up to `limit` links due now and claimed by nobody (or by a claim that has
// expired), the earliest due first: waiting, shown, and hidden by the checker.
core::Awaitable<core::Error> QueryDueLinks(std::int64_t limit, std::vector<DueLink>& out);

// Claims a due link for `claimMs` under `claim`: `won` is true for exactly
// one of the servers trying (a conflicting write of a cluster is a lost claim).
core::Awaitable<core::Error> ClaimLink(std::int64_t linkID, const std::string& claim, std::int64_t claimMs, bool& won);

// Claims a link whatever its due time (the operator's check now), unless a
// live claim of another holds it.
core::Awaitable<core::Error> ClaimLinkNow(std::int64_t linkID, const std::string& claim, bool& won);

// Writes the check's record while its claim still holds (`written` says),
// ends the claim and makes the link due again after `intervalMs`.
core::Awaitable<core::Error> WriteCheck(const CheckWrite& check, std::int64_t intervalMs, bool& written);

// A shown link that failed `failures` checks in a row or more is hidden
// (status 3) with the checker's mark; `hidden` says whether it was. With
// `outbox` (notifications on), a hide writes link.hidden and link.failing in
// its transaction.
core::Awaitable<core::Error> HideFailingLink(std::int64_t linkID, std::int64_t failures, const OutboxChannels* outbox,
                                             bool& hidden);

// A link that the checker hid and whose status nobody changed since is shown
// again (status 2); `shown` says whether it was. With `outbox`, a show
// writes link.shown and link.restored in its transaction.
core::Awaitable<core::Error> ShowRecoveredLink(std::int64_t linkID, const OutboxChannels* outbox, bool& shown);

// Ends every claim whose name starts with `claimPrefix` and "-" (a server's
// own claims, on its stop), so that another server takes the links at once.
core::Awaitable<core::Error> ReleaseClaims(const std::string& claimPrefix);

// Links whose last check failed.
core::Awaitable<core::Error> CountFailingLinks(std::int64_t& count);

}  // namespace dao
