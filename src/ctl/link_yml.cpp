/*
 * Reads a YAML list of link groups for an import, in steps that run in order: ReadLinkYml decodes
 * the text, CheckLinkYml turns its entries into link rows, and PlaceLinkYml adds groups and places
 * to those rows. Each step appends its refusals to the caller's list and returns true only if it
 * added none. Refused class_name and class_desc values are held back until PlaceLinkYml, so they
 * don't stop an import that leaves groups out. Groups and entries are numbered from 1, both in
 * messages and to find an entry's group.
 */
#include "ctl/link_yml.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <sstream>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "core/utf8_text.hpp"
#include "ctl/shown_value.hpp"
#include "message/friendship.hpp"

namespace ctl {

namespace {

// The text of an entry's key; empty when it is absent.
bool scalarOf(const YAML::Node& entry, const char* key, std::string& out, const std::string& where,
              Findings& refusals) {
  const YAML::Node value = entry[key];
  // The test for a missing key has to come first, as IsNull throws on the node that a missing key
  // gives. A key without a value counts as absent and leaves `out` as it was.
  if (!value || value.IsNull()) return true;
  if (!value.IsScalar()) {
    refusals.push_back(fmt::format("{}: {} is not a text", where, key));
    return false;
  }
  // YAML is Unicode text; yaml-cpp hands over whatever bytes the file holds.
  if (!core::IsWellFormedUtf8(value.Scalar())) {
    refusals.push_back(fmt::format("{}: {} is not UTF-8 text", where, key));
    return false;
  }
  out = value.Scalar();
  return true;
}

std::string placeOf(std::size_t group, std::size_t entry) { return fmt::format("group {} entry {}", group, entry); }

void readGroup(const YAML::Node& group, std::size_t g, LinkYml& list, Findings& refusals) {
  const std::string where = fmt::format("group {}", g);
  // Added before the checks so that group g is at index g - 1 even when it is refused; entries
  // find their group by that index.
  LinkYmlGroup& named = list.groups.emplace_back();
  if (!group.IsMap()) {
    refusals.push_back(where + ": not a mapping with class_name and link_list");
    return;
  }
  // Refused only where the groups are kept.
  scalarOf(group, "class_name", named.name, where, list.groupRefusals);
  // scalarOf gives true for an absent key as well, so presence is tested here: an absent
  // class_desc leaves the description untouched, an empty one sets it to empty text.
  if (const YAML::Node desc = group["class_desc"]; desc && !desc.IsNull()) {
    std::string text;
    if (scalarOf(group, "class_desc", text, where, list.groupRefusals)) named.description = std::move(text);
  }
  std::vector<LinkYmlEntry>& entries = list.entries;
  const YAML::Node links = group["link_list"];
  if (!links || links.IsNull()) return;
  if (!links.IsSequence()) {
    refusals.push_back(where + ": link_list is not a list");
    return;
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string entryWhere = placeOf(g, i + 1);
    const YAML::Node entry = links[i];
    if (!entry.IsMap()) {
      refusals.push_back(entryWhere + ": not a mapping of name, link, avatar and descr");
      continue;
    }
    // The number counts refused entries too, so it matches the entry's place in the file.
    LinkYmlEntry read{g, i + 1, {}};
    message::LinkEntry& link = read.link;
    link.Status = message::FriendStatusShown;
    bool ok = scalarOf(entry, "name", link.SiteName, entryWhere, refusals);
    // The call stands before `ok` so that it runs even after a refusal: an entry with three bad
    // values gets three lines at once.
    ok = scalarOf(entry, "link", link.SiteLink, entryWhere, refusals) && ok;
    ok = scalarOf(entry, "avatar", link.ImgLink, entryWhere, refusals) && ok;
    ok = scalarOf(entry, "descr", link.Intro, entryWhere, refusals) && ok;
    if (ok) entries.push_back(std::move(read));
  }
}

// The collections the parser has opened and not yet closed, innermost last.
class openCollections final : public YAML::EventHandler {
 public:
  struct Kind {
    bool sequence = false;
    bool flow = false;
    bool operator==(const Kind&) const = default;
  };
  struct Open {
    Kind kind;
    YAML::Mark start;
  };

  // The innermost open collection of the kind an error says was left open
  // ("end of sequence flow not found"), if the error says so.
  std::optional<Open> LeftOpen(const std::string& error) const {
    static const std::array<std::pair<const char*, Kind>, 4> kLeftOpen{
        {{YAML::ErrorMsg::END_OF_SEQ, {true, false}},
         {YAML::ErrorMsg::END_OF_SEQ_FLOW, {true, true}},
         {YAML::ErrorMsg::END_OF_MAP, {false, false}},
         {YAML::ErrorMsg::END_OF_MAP_FLOW, {false, true}}}};
    const auto kind = std::find_if(kLeftOpen.begin(), kLeftOpen.end(), [&](const auto& k) { return error == k.first; });
    if (kind == kLeftOpen.end()) return std::nullopt;
    // Searched from the innermost outwards by kind, as the error names a kind of collection and
    // not where it starts.
    const auto open = std::find_if(open_.rbegin(), open_.rend(), [&](const Open& o) { return o.kind == kind->second; });
    return open == open_.rend() ? std::nullopt : std::optional<Open>(*open);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value style) override {
    open_.push_back({{true, style == YAML::EmitterStyle::Flow}, mark});
  }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value style) override {
    open_.push_back({{false, style == YAML::EmitterStyle::Flow}, mark});
  }
  void OnSequenceEnd() override { close(); }
  void OnMapEnd() override { close(); }
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}

 private:
  void close() {
    if (!open_.empty()) open_.pop_back();
  }

  std::vector<Open> open_;
};

std::string kindName(const openCollections::Open& open) {
  if (open.kind.sequence) return open.kind.flow ? "the [ list" : "the list";
  return open.kind.flow ? "the { mapping" : "the mapping";
}

// Why the text is no YAML, with its line as an editor counts (yaml-cpp's
// marks count from 0): where the collection starts that the parser found
// left open, else where the parser stopped.
std::string notYaml(std::string_view text, const YAML::Exception& error) {
  if (error.mark.is_null()) return "the file is no YAML: " + error.msg;
  // An error's mark is where the parser gave up, which can be far below the bracket left open. So
  // the text is parsed again just to follow openings and closings; the throw leaves the unclosed
  // ones on the stack.
  openCollections collections;
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    parser.HandleNextDocument(collections);  // the first document, as YAML::Load reads
  } catch (const YAML::Exception&) {
    // the same error again, now with the collections open at it
  }
  if (const std::optional<openCollections::Open> open = collections.LeftOpen(error.msg)) {
    return fmt::format("the file is no YAML: {} that starts on line {} is left open ({})", kindName(*open),
                       open->start.line + 1, error.msg);
  }
  return fmt::format("the file is no YAML: the parser stopped on line {}: {}", error.mark.line + 1, error.msg);
}

}  // namespace

bool ReadLinkYml(std::string_view text, LinkYml& list, Findings& refusals) {
  const std::size_t before = refusals.size();
  list = LinkYml{};
  // yaml-cpp reports malformed input (and more) by throwing.
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    // Empty text loads as a null node, so it is refused here as well.
    if (!root.IsSequence()) {
      refusals.push_back("the file is not a YAML list of link groups");
      return false;
    }
    for (std::size_t g = 0; g < root.size(); ++g) readGroup(root[g], g + 1, list, refusals);
  } catch (const YAML::Exception& error) {
    refusals.push_back(notYaml(text, error));
  }
  return refusals.size() == before;
}

bool CheckLinkYml(const LinkYml& list, ImportRows& rows, Findings& refusals) {
  const std::size_t before = refusals.size();
  const std::vector<LinkYmlEntry>& entries = list.entries;
  // Clears groups and places too, so PlaceLinkYml has to run after this; without it there are no
  // places and every stored one is kept.
  rows = ImportRows{};
  // rows.links[i] is the row of entries[i], and PlaceLinkYml adds its places in that same order,
  // one per link.
  rows.links.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CheckLinkEntry(placeOf(entries[i].group, entries[i].entry), entries[i].link, rows.links[i], refusals);
  }
  return refusals.size() == before;
}

bool PlaceLinkYml(const LinkYml& list, ImportRows& rows, Findings& refusals) {
  const std::size_t before = refusals.size();
  refusals.insert(refusals.end(), list.groupRefusals.begin(), list.groupRefusals.end());
  rows.groups.clear();
  // Each group of the list as its group of the rows, by name.
  std::vector<std::size_t> groupOf(list.groups.size());
  std::map<std::string_view, std::size_t> byName;
  for (std::size_t g = 0; g < list.groups.size(); ++g) {
    const LinkYmlGroup& group = list.groups[g];
    // An unnamed group gets no row and leaves no gap: with the second of three unnamed, groupOf is
    // 0, 0, 1 and the named ones get positions 0 and 1. The unnamed group's 0 is never read, as
    // its entries become kUngrouped below.
    if (group.name.empty()) continue;
    const std::string where = fmt::format("group {}", g + 1);
    message::GroupEntry entry{group.name, group.description, static_cast<std::int64_t>(rows.groups.size()), {}};
    CheckGroupEntry(where, entry, refusals);
    // The first group of a name keeps its slot in the map, so with one name in groups 1 and 3 the
    // refusal is about group 3 and points to group 1. The row is added all the same, which keeps
    // groupOf valid for that group's entries.
    const auto [at, added] = byName.emplace(group.name, g);
    if (!added) {
      refusals.push_back(
          fmt::format("{} ({}): the class_name of group {} too", where, QuotedValue(group.name), at->second + 1));
    }
    groupOf[g] = rows.groups.size();
    rows.groups.push_back(std::move(entry));
  }
  rows.places.clear();
  for (const LinkYmlEntry& entry : list.entries) {
    const std::size_t g = entry.group - 1;
    if (list.groups[g].name.empty()) {
      rows.places.push_back({EntryPlace::Kind::kUngrouped, 0, std::nullopt});
    } else {
      // Entry numbers start at 1 and positions at 0: the third entry of a group gets position 2.
      rows.places.push_back({EntryPlace::Kind::kGroup, groupOf[g], static_cast<std::int64_t>(entry.entry - 1)});
    }
  }
  return refusals.size() == before;
}

LinkYmlGroupCount CountLinkYmlGroups(const LinkYml& list) {
  LinkYmlGroupCount count;
  // Works on the list alone, before or without PlaceLinkYml. A name used by two groups counts
  // twice; a group that was no mapping has an empty name and is not counted.
  for (const LinkYmlGroup& group : list.groups) count.groups += group.name.empty() ? 0 : 1;
  for (const LinkYmlEntry& entry : list.entries) count.places += list.groups[entry.group - 1].name.empty() ? 0 : 1;
  return count;
}

}  // namespace ctl
