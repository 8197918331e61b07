#include "web/line_batch.hpp"

#include "logging/logging.hpp"

namespace web {

bool LineBatch::Add(std::string_view record) {
  return AddWritten([record](std::string& text) { text += record; });
}

void LineBatch::Flush(int fd) {
  const std::string_view text = text_;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < ends_.size()) {
    // Take records while they fit; the first one is taken whatever its size.
    std::size_t end = ends_[i++];
    while (i < ends_.size() && ends_[i] - start <= kMaxWrite) end = ends_[i++];
    logging::WriteAll(fd, text.substr(start, end - start));
    start = end;
  }
  text_.clear();
  ends_.clear();
}

}  // namespace web
