#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

// Decodes base64 without line breaks; the test's own check of what the mail code wrote.
inline std::string DecodeBase64(std::string_view text) {
  std::string out(3 * (text.size() / 4), '\0');
  const int length =
      ::EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return "<invalid base64>";
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}
