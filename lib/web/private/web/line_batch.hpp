#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// Records (a line, or a line with its error lines) gathered during one turn
// of a loop and written together. Each write holds whole records and at
// most kMaxWrite bytes (the size a pipe writes atomically), so that records
// written by different threads never interleave; a longer record goes alone.
class LineBatch {
 public:
  static constexpr std::size_t kMaxWrite = 4096;

  // True when the batch was empty, so the caller arranges a Flush.
  bool Add(std::string_view record);
  // The same for the record that `write(std::string&)` appends to the
  // batch's own text (no copy, and no allocation once the text has grown).
  template <typename Write>
  bool AddWritten(Write&& write) {
    const std::size_t start = text_.size();
    try {
      write(text_);
    } catch (...) {
      text_.resize(start);  // no piece of a record that failed stays behind
      throw;
    }
    ends_.push_back(text_.size());
    return start == 0;
  }
  std::size_t Size() const { return text_.size(); }

  // Writes everything to `fd` and empties the batch.
  void Flush(int fd);

 private:
  std::string text_;
  std::vector<std::size_t> ends_;  // offset just past each record
};

}  // namespace web
