#include "ctl/import_command.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "ctl/commands.hpp"
#include "ctl/link_yml.hpp"
#include "ctl/store.hpp"
#include "dao/export.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace ctl {

namespace {

sql::Awaitable<core::Error> readStored(std::vector<dao::Tag>& tags, std::vector<dao::FriendShipLink>& links) {
  if (core::Error error = co_await dao::AllTags(tags)) co_return error;
  co_return co_await dao::AllFriendLinks(links);
}

sql::Awaitable<core::Error> writeTags(sql::Tx& tx, const ImportPlan& plan) {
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

sql::Awaitable<core::Error> writeLinks(sql::Tx& tx, const ImportPlan& plan) {
  for (dao::FriendShipLink link : plan.addLinks) {
    if (core::Error error = co_await tx.Insert(dao::FriendShipLink::TableName(), link)) co_return error;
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
  co_return core::Error{};
}

// Every change or none.
sql::Awaitable<core::Error> apply(const ImportPlan& plan) {
  sql::Tx tx;
  if (core::Error error = co_await dao::DB.Begin(tx)) co_return error;
  if (core::Error error = co_await writeTags(tx, plan)) co_return error;  // the transaction rolls back
  if (core::Error error = co_await writeLinks(tx, plan)) co_return error;
  co_return co_await tx.Commit();
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  if (file) content << file.rdbuf();
  if (!file || file.bad()) {
    logging::WriteAll(2, "import: " + path + " cannot be read\n");
    return false;
  }
  text = std::move(content).str();
  return true;
}

int applyPlan(const ImportRows& rows, bool dryRun) {
  std::vector<dao::Tag> tags;
  std::vector<dao::FriendShipLink> links;
  if (core::Error error = sql::RunSync(readStored(tags, links))) {
    logging::WriteAll(2, "import: the tables cannot be read: " + error.Message() + "\n");
    return kFinding;
  }
  const ImportPlan plan = MakePlan(rows, tags, links);
  for (const std::string& line : plan.lines) logging::Stdout((dryRun ? "would " : "") + line + "\n");
  const std::size_t changes = plan.lines.size();
  if (!dryRun && !plan.Empty()) {
    if (core::Error error = sql::RunSync(apply(plan))) {
      logging::WriteAll(2, "import: nothing written: " + error.Message() + "\n");
      return kFinding;
    }
  }
  logging::Stdout(
      fmt::format("{}{} changes, {} entries unchanged\n", dryRun ? "dry run: " : "", changes, plan.unchanged));
  return kSuccess;
}

}  // namespace

int Import(const Settings& settings, const ImportRequest& request) {
  std::string text;
  if (!readFile(request.file, text)) return kFinding;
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
  const int status = applyPlan(rows, request.dryRun);
  CloseStore();
  return status;
}

}  // namespace ctl
