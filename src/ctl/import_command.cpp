#include "ctl/import_command.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "ctl/commands.hpp"
#include "ctl/import_entries.hpp"
#include "ctl/link_yml.hpp"
#include "ctl/progress.hpp"
#include "ctl/store.hpp"
#include "dao/export.hpp"
#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "dao/link_groups.hpp"
#include "settings/links_section.hpp"
#include "logging/logging.hpp"

namespace ctl {

namespace {

using Kind = EntryChange::Kind;

core::Awaitable<core::Error> writeTag(sql::Tx& tx, const dao::Tag& tag, const EntryChange& change) {
  if (change.kind == Kind::kAdd) {
    const sql::Values values{tag.Name, tag.CreateTime};
    co_return co_await tx.Exec("INSERT INTO `tags` (`name`, `create_time`) VALUES (?, ?)", values);
  }
  if (change.kind == Kind::kUpdate) {
    const sql::Values values{tag.CreateTime, change.storedID};
    co_return co_await tx.Exec("UPDATE `tags` SET `create_time` = ? WHERE `id` = ?", values);
  }
  co_return core::Error{};
}

// A new link's check and address, once the link has its id.
core::Awaitable<core::Error> writeExtras(sql::Tx& tx, const dao::ExportLinkRow& row, std::int64_t intervalMs) {
  if (row.Health.Checked != 0) {
    if (core::Error error = co_await dao::WriteLinkCheck(tx, row.Health, row.Health.CheckedAt + intervalMs)) {
      co_return error;
    }
  }
  if (row.HasEmail != 0) co_return co_await dao::SetApplicantContact(tx, row.Health.Link.ID, row.Email);
  co_return core::Error{};
}

// The values of a stored link that the entry `row` changes.
core::Awaitable<core::Error> updateLink(sql::Tx& tx, const dao::ExportLinkRow& row, const EntryChange& change,
                                        std::int64_t intervalMs) {
  const std::int64_t id = change.storedID;
  if ((change.values & kLinkColumns) != 0) {
    const dao::FriendShipLink& link = row.Health.Link;
    const sql::Values values{link.SiteName, link.SiteLink, link.ImgLink, link.Intro, link.Status, id};
    if (core::Error error = co_await tx.Exec(
            "UPDATE `friendship` SET `siteName` = ?, `siteLink` = ?, `imgLink` = ?, `intro` = ?, `status` = ? "
            "WHERE `id` = ?",
            values)) {
      co_return error;
    }
  }
  if ((change.values & kCheckValue) != 0) {
    dao::LinkHealthRow check = row.Health;
    check.Link.ID = id;
    if (core::Error error = co_await dao::WriteLinkCheck(tx, check, check.CheckedAt + intervalMs)) co_return error;
  }
  if ((change.values & kEmailValue) != 0) co_return co_await dao::SetApplicantContact(tx, id, row.Email);
  co_return core::Error{};
}

// A new link gets its id in `added`.
core::Awaitable<core::Error> writeLink(sql::Tx& tx, const dao::ExportLinkRow& entry, const EntryChange& change,
                                       std::int64_t intervalMs, std::int64_t& added) {
  if (change.kind == Kind::kUpdate) co_return co_await updateLink(tx, entry, change, intervalMs);
  if (change.kind != Kind::kAdd) co_return core::Error{};
  dao::ExportLinkRow row = entry;
  // The insert gives row.Health.Link its id.
  if (core::Error error = co_await tx.Insert(dao::FriendShipLink::TableName(), row.Health.Link)) co_return error;
  added = row.Health.Link.ID;
  co_return co_await writeExtras(tx, row, intervalMs);
}

struct importRun {
  const ImportEntries& entries;
  bool dryRun = false;
  std::int64_t intervalMs = 0;  // from a written check to the next one
  Progress& progress;
  ImportPlan plan;
  bool planned = false;
  StoredGroups stored;
  std::vector<std::int64_t> addedGroups;  // the id of each group of the entries that is added
  std::vector<std::int64_t> addedLinks;   // the id of each link entry that is added
};

// The entries' group `i` as its change says, and the stored groups that move.
core::Awaitable<core::Error> writeGroup(sql::Tx& tx, importRun& run, std::size_t i) {
  const message::GroupEntry& entry = run.entries.Groups()[i];
  const EntryChange& change = run.plan.groups[i];
  const std::int64_t position = run.plan.groupPositions[i];
  if (change.kind == Kind::kAdd) {
    dao::LinkGroup group{0, entry.Name, entry.Description.value_or(""), position, entry.Shown.value_or(1)};
    if (core::Error error = co_await dao::InsertLinkGroup(tx, group)) co_return error;
    run.addedGroups[i] = group.ID;
  } else if (change.kind == Kind::kUpdate) {
    const auto stored = std::find_if(run.stored.groups.begin(), run.stored.groups.end(),
                                     [&](const dao::LinkGroup& group) { return group.ID == change.storedID; });
    dao::LinkGroup group = *stored;
    group.Description = entry.Description.value_or(group.Description);
    group.Shown = entry.Shown.value_or(group.Shown);
    group.Position = position;
    co_return co_await dao::UpdateLinkGroup(tx, group);
  }
  co_return core::Error{};
}

std::int64_t idOf(const RowRef& ref, const std::vector<std::int64_t>& added) {
  return ref.added ? added[static_cast<std::size_t>(ref.value)] : ref.value;
}

// Once every group and link has its id: the places taken away, then those
// made or moved.
core::Awaitable<core::Error> writePlaces(sql::Tx& tx, const importRun& run) {
  for (const auto& [id, position] : run.plan.movedGroups) {
    if (core::Error error = co_await dao::SetLinkGroupPosition(tx, id, position)) co_return error;
  }
  for (const std::int64_t link : run.plan.unplaced) {
    if (core::Error error = co_await dao::RemoveLinkPlace(tx, link)) co_return error;
  }
  for (const PlaceChange& place : run.plan.places) {
    const dao::LinkPlace row{idOf(place.link, run.addedLinks), idOf(place.group, run.addedGroups), place.position};
    if (core::Error error = co_await dao::SetLinkPlace(tx, row)) co_return error;
  }
  co_return core::Error{};
}

// Every change of the plan, the groups first, then entry by entry as the
// document has them, then the places; the first failure stops the writing.
core::Error writeChanges(sql::Tx& tx, importRun& run) {
  const EntryCounts counts = run.entries.Counts();
  const std::size_t groups = run.entries.Groups().size();
  run.progress.Begin("writing", counts.tags + groups + counts.links, "entries");
  run.addedGroups.assign(groups, 0);
  if (!run.plan.places.empty()) run.addedLinks.assign(counts.links, 0);
  core::Error failed;
  for (std::size_t i = 0; i < groups && !failed; ++i) {
    failed = sql::RunSync(writeGroup(tx, run, i));
    run.progress.Advance(i + 1);
  }
  std::size_t tags = 0;
  std::size_t links = 0;
  run.entries.Replay(
      [&](const dao::Tag& tag) {
        const EntryChange& change = run.plan.tags[tags++];
        if (!failed) failed = sql::RunSync(writeTag(tx, tag, change));
        run.progress.Advance(groups + tags + links);
      },
      [&](const dao::ExportLinkRow& link, const EntryPlace&) {
        const EntryChange& change = run.plan.links[links++];
        std::int64_t added = 0;
        if (!failed) failed = sql::RunSync(writeLink(tx, link, change, run.intervalMs, added));
        if (!run.addedLinks.empty()) run.addedLinks[links - 1] = added;
        run.progress.Advance(groups + tags + links);
      });
  if (!failed) failed = sql::RunSync(writePlaces(tx, run));
  if (!failed) run.progress.End();
  return failed;
}

// The stored groups and places, and the stored group of each of the
// entries' groups' names, when the entries name groups or places.
core::Error readGroups(sql::Tx& tx, importRun& run, bool lock) {
  const std::vector<message::GroupEntry>& groups = run.entries.Groups();
  if (groups.empty() && !run.entries.Counts().places) return {};
  if (core::Error error = sql::RunSync(dao::ReadAllLinkGroups(tx, lock, run.stored.groups))) return error;
  if (core::Error error = sql::RunSync(dao::ReadAllLinkPlaces(tx, lock, run.stored.places))) return error;
  std::vector<std::string> names;
  names.reserve(groups.size());
  for (const message::GroupEntry& group : groups) names.push_back(group.Name);
  return sql::RunSync(dao::FindLinkGroupIDs(tx, lock, names, run.stored.matches));
}

// One transaction: the stored rows read with their locks (so that nothing
// changes them between the read and the writes), the plan made on them,
// every change written, or none (a transaction left open rolls back).
core::Error importInTransaction(importRun& run) {
  sql::Tx tx;
  if (core::Error error = sql::RunSync(dao::DB.Begin(tx))) return error;
  const bool lock = !run.dryRun;
  std::vector<dao::Tag> tags;
  if (core::Error error = sql::RunSync(dao::ReadAllTags(tx, lock, tags))) return error;
  dao::LinkReadOptions read = StoredLinksFor(run.entries.Counts());
  read.lock = lock;
  std::vector<dao::ExportLinkRow> links;
  if (core::Error error = sql::RunSync(dao::ReadAllLinks(tx, read, links))) return error;
  if (core::Error error = readGroups(tx, run, lock)) return error;
  run.plan = MakePlan(run.entries, tags, links, run.stored);
  run.planned = true;
  tags = {};
  links = {};
  run.stored.places = {};
  if (run.dryRun || run.plan.Empty()) return sql::RunSync(tx.Rollback());
  if (core::Error error = writeChanges(tx, run)) return error;
  return sql::RunSync(tx.Commit());
}

// How long after a check the link checker checks a link again.
std::int64_t checkIntervalMs(const Settings& settings) {
  settings::linksStruct links;
  if (dao::FillFromLines(settings.lines, "links", links)) links = settings::linksStruct{};  // refused: the defaults
  return links.CheckHours * links.CheckPeriod * 1000;
}

// The file's bytes, read into a text of its size (so that the text is held
// once, without the slack of a growing buffer).
bool readAll(int fd, std::string& text, Progress& progress) {
  struct stat info {};
  const std::uint64_t size = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
  text.reserve(size);
  progress.Begin("reading", size, "bytes");
  constexpr std::size_t kChunk = 1 << 20;
  char spare[4096];
  for (;;) {
    // Within the room reserved while there is some; the spare buffer finds
    // the end, or what a growing file added.
    const std::size_t room = std::min(kChunk, text.capacity() - text.size());
    char* into = spare;
    std::size_t want = sizeof spare;
    const std::size_t at = text.size();
    if (room != 0) {
      text.resize(at + room);
      into = text.data() + at;
      want = room;
    }
    const ssize_t got = read(fd, into, want);
    if (room != 0) text.resize(at + std::max<ssize_t>(got, 0));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (room == 0) text.append(spare, got);
    progress.Advance(text.size());
  }
  progress.End();
  return true;
}

bool readFile(const std::string& path, std::string& text, Progress& progress) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool read = fd >= 0 && readAll(fd, text, progress);
  if (fd >= 0) close(fd);
  if (!read) {
    logging::WriteAll(2, "import: " + path + " cannot be read\n");
    return false;
  }
  return true;
}

int applyPlan(const Settings& settings, const ImportEntries& entries, bool dryRun, Progress& progress) {
  importRun run{entries, dryRun, checkIntervalMs(settings), progress, {}, false, {}, {}, {}};
  const core::Error error = importInTransaction(run);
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

int refuse(const Findings& refusals) {
  for (const std::string& refusal : refusals) logging::Stdout("refused: " + refusal + "\n");
  logging::WriteAll(2, "import: nothing written\n");
  return kFinding;
}

// One line for what a file without groups in the settings leaves out.
void saySkipped(std::size_t groups, std::size_t places) {
  if (groups == 0 && places == 0) return;
  logging::WriteAll(2, fmt::format("import: {} groups and the places of {} links skipped: groups exist only with "
                                   "[public] in the settings\n",
                                   groups, places));
}

int importEntries(const Settings& settings, const ImportEntries& entries, bool dryRun, Progress& progress) {
  if (!OpenStore(settings)) return kFinding;
  const int status = applyPlan(settings, entries, dryRun, progress);
  CloseStore();
  return status;
}

}  // namespace

int Import(const Settings& settings, const ImportRequest& request) {
  Progress progress("import");
  std::string text;
  if (!readFile(request.file, text, progress)) return kFinding;
  Findings refusals;
  const bool groups = dao::ini::HasHeader(settings.lines, "public");
  if (!request.linkYml) {
    DocumentEntries document;
    if (!document.Read(text, refusals, groups)) return refuse(refusals);
    saySkipped(document.Counts().skippedGroups, document.Counts().skippedPlaces);
    return importEntries(settings, document, request.dryRun, progress);
  }
  LinkYml list;
  ImportRows rows;
  if (!ReadLinkYml(text, list, refusals) || !CheckLinkYml(list, rows, refusals)) return refuse(refusals);
  if (groups && !PlaceLinkYml(list, rows, refusals)) return refuse(refusals);
  if (!groups) {
    const LinkYmlGroupCount skipped = CountLinkYmlGroups(list);
    saySkipped(skipped.groups, skipped.places);
  }
  text = {};
  list = {};
  return importEntries(settings, RowEntries(rows), request.dryRun, progress);
}

}  // namespace ctl
