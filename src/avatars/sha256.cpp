/*
 * Hashes the bytes in one OpenSSL call and writes each digest byte as two digits, high half first,
 * so 0xA3 becomes "a3".
 */
#include "avatars/sha256.hpp"

#include <openssl/sha.h>

namespace avatars {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace avatars
