/*
 * Compares a JSON member key with a field key in one pass, without building folded copies. Each
 * field character consumes one, two or three document bytes, so the keys' lengths may differ: the
 * Kelvin sign followed by "ey" is 5 bytes and matches "key".
 */
#include "json/key_match.hpp"

#include "core/ascii_case.hpp"

namespace json {
namespace {

constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";

}  // namespace

bool KeyFoldEquals(std::string_view documentKey, std::string_view fieldKey) {
  std::size_t at = 0;
  for (const char want : fieldKey) {
    if (at == documentKey.size()) return false;
    const char got = documentKey[at];
    if (static_cast<unsigned char>(got) < 0x80) {
      if (core::AsciiLower(got) != core::AsciiLower(want)) return false;
      ++at;
    } else if (core::AsciiLower(want) == 'k' && documentKey.substr(at, kKelvinSign.size()) == kKelvinSign) {
      at += kKelvinSign.size();
    } else if (core::AsciiLower(want) == 's' && documentKey.substr(at, kLongS.size()) == kLongS) {
      at += kLongS.size();
    } else {
      return false;
    }
  }
  // Leftover document bytes mean the field key is only a prefix.
  return at == documentKey.size();
}

}  // namespace json
