#pragma once

// The entries an import reads. Every value is checked once, when the file is
// read; the import then goes through the checked entries again, as rows, each
// time it needs them, so that a long document is held as its text and never
// as rows besides.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/settings_file.hpp"
#include "dao/export.hpp"
#include "dao/table.hpp"
#include "message/export.hpp"

namespace ctl {

// Where an entry puts its link.
struct EntryPlace {
  enum class Kind : std::uint8_t {
    kKeep,       // the entry says nothing: the stored place stays
    kUngrouped,  // out of every group
    kGroup,      // into the entries' group `group`
  };
  Kind kind = Kind::kKeep;
  std::size_t group = 0;
  std::optional<std::int64_t> position;  // none: where it is in that group, else last
};

// Entries held as rows (ids 0), checked.
struct ImportRows {
  std::vector<dao::Tag> tags;
  std::vector<dao::ExportLinkRow> links;
  std::vector<message::GroupEntry> groups;
  std::vector<EntryPlace> places;  // one per link, or none: every place kept
};

// What the entries hold.
struct EntryCounts {
  std::size_t tags = 0;
  std::size_t links = 0;
  bool checks = false;    // some link carries its check
  bool contacts = false;  // some link carries an address
  bool places = false;    // some link says where it goes
  // What was left out because groups were not asked for: the groups the
  // entries name and the links placed in one.
  std::size_t skippedGroups = 0;
  std::size_t skippedPlaces = 0;
};

// Checked entries, handed over in the document's order as often as asked.
class ImportEntries {
 public:
  using TagSink = std::function<void(const dao::Tag&)>;
  using LinkSink = std::function<void(const dao::ExportLinkRow&, const EntryPlace&)>;

  virtual ~ImportEntries() = default;
  virtual EntryCounts Counts() const = 0;
  // The groups the entries name, each once: those listed, in their order,
  // then those only a link names.
  virtual const std::vector<message::GroupEntry>& Groups() const = 0;
  // Hands each tag to `onTag` and each link with its place to `onLink`,
  // tags in their order and links in theirs.
  virtual void Replay(const TagSink& onTag, const LinkSink& onLink) const = 0;
};

class RowEntries final : public ImportEntries {
 public:
  explicit RowEntries(const ImportRows& rows) : rows_(rows) {}
  EntryCounts Counts() const override;
  const std::vector<message::GroupEntry>& Groups() const override { return rows_.groups; }
  void Replay(const TagSink& onTag, const LinkSink& onLink) const override;

 private:
  const ImportRows& rows_;
};

// The entries of an export document's text, decoded and checked again at
// each replay; the text must outlive it.
class DocumentEntries final : public ImportEntries {
 public:
  // Decodes and checks `text`; every refused value is one line of
  // `refusals`. True when there is none. Without `groups`, the document's
  // groups and the links' places are only counted (as skipped).
  bool Read(std::string_view text, Findings& refusals, bool groups = true);
  EntryCounts Counts() const override { return counts_; }
  const std::vector<message::GroupEntry>& Groups() const override { return groups_; }
  void Replay(const TagSink& onTag, const LinkSink& onLink) const override;

 private:
  EntryPlace placeOf(const message::LinkEntry& entry) const;

  std::string_view text_;
  EntryCounts counts_;
  bool withGroups_ = true;
  std::vector<message::GroupEntry> groups_;
  std::map<std::string, std::size_t, std::less<>> groupIndex_;  // by name
  // A later array of the same member replaces an earlier one: only the last
  // one read is the document's.
  int tagArrays_ = 0;
  int linkArrays_ = 0;
};

// The checks of one entry, filling its row. `position` is 1-based; `place`
// names a link where it stands ("link 3", "group 1 entry 2"). Each refusal
// is one line of `refusals`, naming the entry by its place, siteName and
// link, never another of its values.
bool CheckTagEntry(std::size_t position, const message::TagEntry& entry, dao::Tag& tag, Findings& refusals);
bool CheckLinkEntry(std::string_view place, const message::LinkEntry& entry, dao::ExportLinkRow& row,
                    Findings& refusals);
// A group (`place` as "group 2") and a link's group and position.
bool CheckGroupEntry(std::string_view place, const message::GroupEntry& entry, Findings& refusals);
bool CheckLinkPlace(std::string_view place, const message::LinkEntry& entry, Findings& refusals);

// Decodes and checks `text` into rows; as DocumentEntries::Read.
bool ReadDocument(std::string_view text, ImportRows& rows, Findings& refusals);

}  // namespace ctl
