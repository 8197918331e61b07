/*
 * Parses address text and clears host bits, masking both families in one 16-byte buffer where only
 * the byte count, 4 or 16, tells them apart.
 */
#include "core/ip_address.hpp"

#include <array>
#include <string>

namespace core {

namespace {

namespace ip = boost::asio::ip;

using Bytes = std::array<unsigned char, 16>;

// The address's bytes (4 or 16 of them used) and their count.
std::size_t BytesOf(const IpAddress& address, Bytes& out) {
  if (address.is_v4()) {
    const auto v4 = address.to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), out.begin());
    return v4.size();
  }
  out = address.to_v6().to_bytes();
  return out.size();
}

void MaskBytes(Bytes& bytes, std::size_t length, unsigned prefix) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned bitsBefore = static_cast<unsigned>(i) * 8;
    if (prefix >= bitsBefore + 8) continue;
    const unsigned kept = prefix > bitsBefore ? prefix - bitsBefore : 0;
    // For prefix 20, byte 2 has 16 bits before it, so kept is 4 and 0xFF00 >> 4 narrows to 0xF0;
    // byte 3 keeps 0 bits and becomes 0.
    bytes[i] &= static_cast<unsigned char>(0xFF00u >> kept);
  }
}

}  // namespace

std::optional<IpAddress> ParsePlainAddress(std::string_view text) {
  // Refusing "%" here matters because make_address would accept an IPv6 zone suffix.
  if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF.:") != std::string_view::npos) {
    return std::nullopt;
  }
  boost::system::error_code ec;
  const IpAddress address = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return Unmapped(address);
}

IpAddress Masked(const IpAddress& address, unsigned prefix) {
  Bytes bytes{};
  const std::size_t length = BytesOf(address, bytes);
  MaskBytes(bytes, length, prefix);
  if (length == 4) return ip::address_v4(ip::address_v4::bytes_type{bytes[0], bytes[1], bytes[2], bytes[3]});
  // Built from bytes alone, so an IPv6 scope id is dropped.
  return ip::address_v6(bytes);
}

}  // namespace core
