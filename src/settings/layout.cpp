/*
 * Derives the table of known sections and keys from the settings structs' own field lists, then
 * holds a file's lines against it. LayoutFindings walks the lines once, remembering the section it
 * is in, and looks each key up in that section's entry. A line yields at most one finding, and the
 * findings come in line order.
 */
#include "settings/layout.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "dao/ini_tool.hpp"
#include "settings/settings.hpp"

namespace settings {

namespace {

template <class T>
std::string defaultText(const T& value) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return std::to_string(value);
  } else {
    // kAbsent marks a text key that the file did not give, so it is shown as empty and not as the
    // marker itself.
    return value == serverStruct::kAbsent ? std::string() : value;
  }
}

template <core::Described S>
std::vector<KeyDefault> keysOf() {
  const S defaults{};
  std::vector<KeyDefault> keys;
  // The defaults come from a default-constructed record, so a member's initializer in its struct
  // is the place to change one.
  core::ForEachField<S>([&](const auto& field) { keys.push_back({field.key, defaultText(defaults.*field.member)}); });
  return keys;
}

const SectionKeys* sectionNamed(std::string_view name) {
  for (const SectionKeys& section : KnownSections()) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

std::string keyName(std::string_view key) {
  // Only 1 to 40 characters of a-z, 0-9 and _ are echoed; other text, which could be a piece of a
  // value, becomes "such key".
  const bool plain = !key.empty() && key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? "key " + std::string(key) : "such key";
}

bool hasKey(const SectionKeys& section, std::string_view key) {
  return std::any_of(section.keys.begin(), section.keys.end(),
                     [&](const KeyDefault& known) { return known.key == key; });
}

}  // namespace

const std::vector<SectionKeys>& KnownSections() {
  // Built on the first call and kept until the program ends, so the pointers that sectionNamed
  // returns into it stay valid.
  static const std::vector<SectionKeys> sections{
      {"mysql", keysOf<dao::mysqlStruct>()}, {"admin", keysOf<dao::adminStruct>()},
      {"server", keysOf<serverStruct>()},    {"guard", keysOf<guardStruct>()},
      {"links", keysOf<linksStruct>()},      {"notify", keysOf<notifyStruct>()},
      {"public", keysOf<publicStruct>()},    {"feeds", keysOf<feedsStruct>()},
      {"avatars", keysOf<avatarsStruct>()},
  };
  return sections;
}

std::vector<std::string> LayoutFindings(const std::vector<std::string>& lines) {
  std::vector<std::string> findings;
  const SectionKeys* current = nullptr;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    const std::string_view text = dao::ini::LineText(lines[i]);
    if (text.empty()) continue;
    if (text.front() == '[') {
      const bool header = text.size() > 2 && text.back() == ']';
      current = header ? sectionNamed(text.substr(1, text.size() - 2)) : nullptr;
      // Set after an unknown header too: current is then null, so the pairs below it match no
      // branch and the header alone is reported, not each of its keys.
      inSection = true;
      if (!current) findings.push_back(where + "an unknown section header: remove it or correct its name");
      continue;
    }
    std::string_view key;
    std::string_view value;
    if (!dao::ini::SplitPair(text, key, value)) {
      findings.push_back(where + "not one key=value pair (the server refuses the file): correct it");
    } else if (!inSection) {
      findings.push_back(where + "a key before any section header: move it into its section");
    } else if (current && !hasKey(*current, key)) {
      findings.push_back(where + "[" + std::string(current->name) + "] has no " + keyName(key) +
                         ": remove it or correct its name");
    }
  }
  return findings;
}

}  // namespace settings
