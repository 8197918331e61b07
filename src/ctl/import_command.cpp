#include "ctl/import_command.hpp"

#include <fmt/format.h>

#include "ctl/commands.hpp"
#include "ctl/link_yml.hpp"
#include "ctl/read_file.hpp"
#include "ctl/store.hpp"
#include "dao/export.hpp"
#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "settings/links_section.hpp"
#include "logging/logging.hpp"

namespace ctl {

namespace {

core::Awaitable<core::Error> writeTags(sql::Tx& tx, const ImportPlan& plan) {
  for (const dao::Tag& tag : plan.addTags) {
    const sql::Values values{tag.Name, tag.CreateTime};
    if (core::Error error = co_await tx.Exec("INSERT INTO `tags` (`name`, `create_time`) VALUES (?, ?)", values)) {
      co_return error;
    }
  }
  for (const dao::Tag& tag : plan.retimeTags) {
    const sql::Values values{tag.CreateTime, tag.ID};
    if (core::Error error = co_await tx.Exec("UPDATE `tags` SET `create_time` = ? WHERE `id` = ?", values)) {
      co_return error;
    }
  }
  co_return core::Error{};
}

// A link's check and address, once the link has its id.
core::Awaitable<core::Error> writeExtras(sql::Tx& tx, const dao::ExportLinkRow& row, std::int64_t intervalMs) {
  if (row.Health.Checked != 0) {
    if (core::Error error = co_await dao::WriteLinkCheck(tx, row.Health, row.Health.CheckedAt + intervalMs)) {
      co_return error;
    }
  }
  if (row.HasEmail != 0) co_return co_await dao::SetApplicantContact(tx, row.Health.Link.ID, row.Email);
  co_return core::Error{};
}

core::Awaitable<core::Error> writeLinks(sql::Tx& tx, const ImportPlan& plan, std::int64_t intervalMs) {
  for (dao::ExportLinkRow row : plan.addLinks) {
    // The insert gives row.Health.Link its id.
    if (core::Error error = co_await tx.Insert(dao::FriendShipLink::TableName(), row.Health.Link)) co_return error;
    if (core::Error error = co_await writeExtras(tx, row, intervalMs)) co_return error;
  }
  for (const dao::FriendShipLink& link : plan.updateLinks) {
    const sql::Values values{link.SiteName, link.SiteLink, link.ImgLink, link.Intro, link.Status, link.ID};
    if (core::Error error = co_await tx.Exec(
            "UPDATE `friendship` SET `siteName` = ?, `siteLink` = ?, `imgLink` = ?, `intro` = ?, `status` = ? "
            "WHERE `id` = ?",
            values)) {
      co_return error;
    }
  }
  for (const dao::LinkHealthRow& check : plan.writeChecks) {
    if (core::Error error = co_await dao::WriteLinkCheck(tx, check, check.CheckedAt + intervalMs)) co_return error;
  }
  for (const ContactWrite& contact : plan.writeContacts) {
    if (core::Error error = co_await dao::SetApplicantContact(tx, contact.linkID, contact.email)) co_return error;
  }
  co_return core::Error{};
}

struct importRun {
  const ImportRows& rows;
  bool dryRun = false;
  std::int64_t intervalMs = 0;  // from a written check to the next one
  ImportPlan plan;
  bool planned = false;
};

// One transaction: the stored rows read with their locks (so that nothing
// changes them between the read and the writes), the plan made on them,
// every change written, or none.
core::Awaitable<core::Error> importInTransaction(importRun& run) {
  sql::Tx tx;
  if (core::Error error = co_await dao::DB.Begin(tx)) co_return error;
  const bool lock = !run.dryRun;
  std::vector<dao::Tag> tags;
  if (core::Error error = co_await dao::ReadAllTags(tx, lock, tags)) co_return error;
  dao::LinkReadOptions read = StoredLinksFor(run.rows);
  read.lock = lock;
  std::vector<dao::ExportLinkRow> links;
  if (core::Error error = co_await dao::ReadAllLinks(tx, read, links)) co_return error;
  run.plan = MakePlan(run.rows, tags, links);
  run.planned = true;
  if (run.dryRun || run.plan.Empty()) co_return co_await tx.Rollback();
  if (core::Error error = co_await writeTags(tx, run.plan)) co_return error;  // the transaction rolls back
  if (core::Error error = co_await writeLinks(tx, run.plan, run.intervalMs)) co_return error;
  co_return co_await tx.Commit();
}

// How long after a check the link checker checks a link again.
std::int64_t checkIntervalMs(const Settings& settings) {
  settings::linksStruct links;
  if (dao::FillFromLines(settings.lines, "links", links)) links = settings::linksStruct{};  // refused: the defaults
  return links.CheckHours * links.CheckPeriod * 1000;
}

int applyPlan(const Settings& settings, const ImportRows& rows, bool dryRun) {
  importRun run{rows, dryRun, checkIntervalMs(settings), {}, false};
  const core::Error error = sql::RunSync(importInTransaction(run));
  for (const std::string& line : run.plan.lines) logging::Stdout((dryRun ? "would " : "") + line + "\n");
  if (error) {
    const char* stage = run.planned ? "nothing written" : "the tables cannot be read";
    logging::WriteAll(2, std::string("import: ") + stage + ": " + error.Message() + "\n");
    return kFinding;
  }
  logging::Stdout(fmt::format("{}{} changes, {} entries unchanged\n", dryRun ? "dry run: " : "", run.plan.lines.size(),
                              run.plan.unchanged));
  return kSuccess;
}

}  // namespace

int Import(const Settings& settings, const ImportRequest& request) {
  std::string text;
  if (!ReadFile(request.file, text)) {
    logging::WriteAll(2, "import: " + request.file + " cannot be read\n");
    return kFinding;
  }
  ImportRows rows;
  Findings refusals;
  message::ExportDocument links;
  const bool read = request.linkYml ? ReadLinkYml(text, links, refusals) && CheckEntries(links, rows, refusals)
                                    : ReadDocument(text, rows, refusals);
  if (!read) {
    for (const std::string& refusal : refusals) logging::Stdout("refused: " + refusal + "\n");
    logging::WriteAll(2, "import: nothing written\n");
    return kFinding;
  }
  if (!OpenStore(settings)) return kFinding;
  const int status = applyPlan(settings, rows, request.dryRun);
  CloseStore();
  return status;
}

}  // namespace ctl
