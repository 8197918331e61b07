/*
 * Stores header fields in the order added, as one run of text with each name directly followed by
 * its value, plus the offsets into it. Lookups scan the fields and return views into that text, so
 * an Add may leave earlier views dangling.
 */
#include "web/headers.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace web {

Headers::Headers(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  for (const auto& [name, value] : fields) Add(name, value);
}

void Headers::Add(std::string_view name, std::string_view value) {
  // Offsets are 32 bits wide. Checking before any change leaves the fields intact when this
  // throws.
  if (text_.size() + name.size() + value.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("web::Headers: more than 4 GiB of header text");
  }
  if (fields_.empty()) {
    // Room for a usual message's fields at once, not by doubling from one.
    constexpr std::size_t kUsualFields = 8;
    constexpr std::size_t kUsualText = 256;
    fields_.reserve(kUsualFields);
    text_.reserve(kUsualText);
  }
  fields_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
  text_.append(name);
  text_.append(value);
}

Headers::Field Headers::At(std::size_t index) const {
  const Offsets& field = fields_[index];
  const std::size_t valueAt = field.at + field.nameSize;
  // A value ends where the next field begins. After "Host" and "a.b" the next field starts at 7,
  // so the first value covers 4 to 7.
  const std::size_t end = index + 1 < fields_.size() ? fields_[index + 1].at : text_.size();
  const std::string_view text(text_);
  return {text.substr(field.at, field.nameSize), text.substr(valueAt, end - valueAt)};
}

// The first match wins. A missing field and an empty value both give an empty view; Count tells
// them apart.
std::string_view Headers::Find(std::string_view name) const {
  for (const Field field : *this) {
    if (EqualFold(field.name, name)) return field.value;
  }
  return {};
}

std::size_t Headers::Count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(begin(), end(), [name](const Field& field) { return EqualFold(field.name, name); }));
}

std::size_t Headers::AllocatedBytes() const {
  // A short text lives inside the string object itself.
  const std::size_t text = text_.capacity() > std::string().capacity() ? text_.capacity() + 1 : 0;
  return text + fields_.capacity() * sizeof(Offsets);
}

}  // namespace web
