#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii_case.hpp"

namespace web {

// Header names compare equal but for ASCII letter case.
using core::EqualFold;

// The header fields of a request in one buffer: every name directly followed
// by its value, and one offset pair per field. A head costs its names' and
// values' bytes plus 8 bytes a field, however many tiny fields it holds.
class Headers {
 public:
  struct Field {
    std::string_view name;
    std::string_view value;
  };

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Field;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Field;

    Iterator() = default;
    Iterator(const Headers* headers, std::size_t index) : headers_(headers), index_(index) {}
    Field operator*() const { return headers_->At(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const Headers* headers_ = nullptr;
    std::size_t index_ = 0;
  };

  Headers() = default;
  Headers(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

  // Appends a field; fields keep the order they were added in.
  void Add(std::string_view name, std::string_view value);
  // Value of the first field named `name` (ASCII case-insensitive), or "".
  std::string_view Find(std::string_view name) const;
  // Fields named `name`.
  std::size_t Count(std::string_view name) const;

  Field At(std::size_t index) const;
  std::size_t Size() const { return fields_.size(); }
  bool Empty() const { return fields_.empty(); }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, fields_.size()); }

  // Bytes of memory the fields hold (capacity, not size).
  std::size_t AllocatedBytes() const;

 private:
  struct Offsets {
    std::uint32_t at;        // where the name starts in text_
    std::uint32_t nameSize;  // the value follows, up to the next field's name
  };

  std::string text_;
  std::vector<Offsets> fields_;
};

}  // namespace web
