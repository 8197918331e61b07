/*
 * Turns a YAML link list into the ExportDocument form that CheckEntries takes. ReadLinkYml walks
 * the groups, readGroup the entries of one group, and scalarOf fetches one text; an entry of the
 * wrong shape adds a refusal and the walk goes on, so one run names them all. Only shape and
 * encoding are judged here: an entry without a name passes.
 */
#include "ctl/link_yml.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "core/utf8_text.hpp"
#include "message/friendship.hpp"

namespace ctl {

namespace {

// The text of an entry's key; empty when it is absent.
bool scalarOf(const YAML::Node& entry, const char* key, std::string& out, const std::string& where,
              Findings& refusals) {
  // On a const node, looking up a missing key yields an undefined node and adds nothing to the
  // map. An unquoted 123 is a scalar too and is taken as written.
  const YAML::Node value = entry[key];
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

void readGroup(const YAML::Node& group, std::size_t g, message::ExportDocument& document, Findings& refusals) {
  const std::string where = fmt::format("group {}", g + 1);
  if (!group.IsMap()) {
    refusals.push_back(where + ": not a mapping with class_name and link_list");
    return;
  }
  const YAML::Node list = group["link_list"];
  if (!list || list.IsNull()) return;
  if (!list.IsSequence()) {
    refusals.push_back(where + ": link_list is not a list");
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string entryWhere = fmt::format("{} entry {}", where, i + 1);
    const YAML::Node entry = list[i];
    if (!entry.IsMap()) {
      refusals.push_back(entryWhere + ": not a mapping of name, link, avatar and descr");
      continue;
    }
    message::LinkEntry link;
    link.Status = message::FriendStatusShown;
    // The call stands left of `&& ok` in the lines below so that it runs even after a failure; the
    // other way round, a bad name would hide a bad link.
    bool ok = scalarOf(entry, "name", link.SiteName, entryWhere, refusals);
    ok = scalarOf(entry, "link", link.SiteLink, entryWhere, refusals) && ok;
    ok = scalarOf(entry, "avatar", link.ImgLink, entryWhere, refusals) && ok;
    ok = scalarOf(entry, "descr", link.Intro, entryWhere, refusals) && ok;
    if (ok) document.Links.push_back(std::move(link));
  }
}

}  // namespace

bool ReadLinkYml(std::string_view text, message::ExportDocument& document, Findings& refusals) {
  const std::size_t before = refusals.size();
  document = message::ExportDocument{};
  document.Format = message::ExportFormat;
  // yaml-cpp reports malformed input (and more) by throwing.
  try {
    // An empty file loads as a null node, so it is refused as not being a list.
    const YAML::Node root = YAML::Load(std::string(text));
    if (!root.IsSequence()) {
      refusals.push_back("the file is not a YAML list of link groups");
      return false;
    }
    for (std::size_t g = 0; g < root.size(); ++g) readGroup(root[g], g, document, refusals);
  } catch (const YAML::Exception& error) {
    // The mark counts lines from 0. Entries read before the exception stay in `document`, so it is
    // of use only when the result is true.
    refusals.push_back(fmt::format("the file is no YAML (line {}): {}", error.mark.line + 1, error.msg));
  }
  return refusals.size() == before;
}

}  // namespace ctl
