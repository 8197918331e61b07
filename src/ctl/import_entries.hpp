#pragma once

// The entries an import reads. Every value is checked once, when the file is
// read; the import then goes through the checked entries again, as rows, each
// time it needs them, so that a long document is held as its text and never
// as rows besides.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/settings_file.hpp"
#include "dao/export.hpp"
#include "dao/table.hpp"
#include "message/export.hpp"

namespace ctl {

// Entries held as rows (ids 0), checked.
struct ImportRows {
  std::vector<dao::Tag> tags;
  std::vector<dao::ExportLinkRow> links;
};

// What the entries hold.
struct EntryCounts {
  std::size_t tags = 0;
  std::size_t links = 0;
  bool checks = false;    // some link carries its check
  bool contacts = false;  // some link carries an address
};

// Checked entries, handed over in the document's order as often as asked.
class ImportEntries {
 public:
  using TagSink = std::function<void(const dao::Tag&)>;
  using LinkSink = std::function<void(const dao::ExportLinkRow&)>;

  virtual ~ImportEntries() = default;
  virtual EntryCounts Counts() const = 0;
  // Hands each tag to `onTag` and each link to `onLink`, tags in their order
  // and links in theirs.
  virtual void Replay(const TagSink& onTag, const LinkSink& onLink) const = 0;
};

class RowEntries final : public ImportEntries {
 public:
  explicit RowEntries(const ImportRows& rows) : rows_(rows) {}
  EntryCounts Counts() const override;
  void Replay(const TagSink& onTag, const LinkSink& onLink) const override;

 private:
  const ImportRows& rows_;
};

// The entries of an export document's text, decoded and checked again at
// each replay; the text must outlive it.
class DocumentEntries final : public ImportEntries {
 public:
  // Decodes and checks `text`; every refused value is one line of
  // `refusals`. True when there is none.
  bool Read(std::string_view text, Findings& refusals);
  EntryCounts Counts() const override { return counts_; }
  void Replay(const TagSink& onTag, const LinkSink& onLink) const override;

 private:
  std::string_view text_;
  EntryCounts counts_;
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

// Decodes and checks `text` into rows; as DocumentEntries::Read.
bool ReadDocument(std::string_view text, ImportRows& rows, Findings& refusals);

}  // namespace ctl
