/*
 * Parses a TZif time zone file into a TzifData, or returns nullopt when the bytes don't hold
 * together. ParseTzif drives one Reader over the input: ReadHeader takes the counts, DataSize
 * turns them into a block length, and ReadData fills the arrays in file order. A version byte of
 * zero means one block with 4-byte times; otherwise that block is skipped and the second header,
 * its 8-byte block and the footer are used. The reads must keep their order, since each one moves
 * the Reader's position.
 */
#include "core/tzif.hpp"

namespace core {

namespace {

// Big-endian fields, read in order; a read past the end fails every later one.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  std::size_t Left() const { return ok_ ? bytes_.size() - pos_ : 0; }
  std::string_view Rest() const { return ok_ ? bytes_.substr(pos_) : std::string_view{}; }

  std::int64_t Signed(int width) {
    if (!Take(static_cast<std::size_t>(width))) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[pos_ - width + i]);
    // Sign-extends 4-byte fields: FF FF FF FF must give -1, not 4294967295.
    if (width == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
  }
  std::uint8_t Byte() { return Take(1) ? static_cast<std::uint8_t>(bytes_[pos_ - 1]) : 0; }
  std::string_view Bytes(std::size_t count) {
    return Take(count) ? bytes_.substr(pos_ - count, count) : std::string_view{};
  }

 private:
  bool Take(std::size_t count) {
    // Subtracts rather than adding count to pos_, which could wrap; pos_ never passes the end, so
    // the difference can't.
    if (!ok_ || bytes_.size() - pos_ < count) {
      ok_ = false;
      return false;
    }
    pos_ += count;
    return true;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

struct Header {
  char version = 0;
  std::uint32_t utCount = 0, standardCount = 0, leapCount = 0, timeCount = 0, typeCount = 0, charCount = 0;
};

std::optional<Header> ReadHeader(Reader& in) {
  if (in.Bytes(4) != "TZif") return std::nullopt;
  Header h;
  h.version = static_cast<char>(in.Byte());
  in.Bytes(15);
  std::uint32_t* counts[] = {&h.utCount, &h.standardCount, &h.leapCount, &h.timeCount, &h.typeCount, &h.charCount};
  for (std::uint32_t* count : counts) *count = static_cast<std::uint32_t>(in.Signed(4));
  // ReadData indexes types by the two indicator counts, so neither may exceed typeCount.
  if (!in.Ok() || h.standardCount > h.typeCount || h.utCount > h.typeCount) return std::nullopt;
  return h;
}

std::size_t DataSize(const Header& h, std::size_t timeWidth) {
  return std::size_t{h.timeCount} * (timeWidth + 1) + std::size_t{h.typeCount} * 6 + h.charCount +
         std::size_t{h.leapCount} * (timeWidth + 4) + h.standardCount + h.utCount;
}

bool ReadData(Reader& in, const Header& h, int timeWidth, TzifData& out) {
  // Compares the counts with the bytes at hand before the resizes below, so a header with huge
  // counts is refused without allocating for them.
  if (in.Left() < DataSize(h, static_cast<std::size_t>(timeWidth))) return false;
  out.transitions.resize(h.timeCount);
  for (std::int64_t& at : out.transitions) at = in.Signed(timeWidth);
  out.typeIndex.resize(h.timeCount);
  for (std::uint8_t& index : out.typeIndex) {
    index = in.Byte();
    // Later lookups use this index on types unchecked.
    if (index >= h.typeCount) return false;
  }
  out.types.resize(h.typeCount);
  std::vector<std::uint8_t> nameIndex(h.typeCount);
  for (std::size_t i = 0; i < out.types.size(); ++i) {
    out.types[i].offset = static_cast<std::int32_t>(in.Signed(4));
    const std::uint8_t daylight = in.Byte();
    nameIndex[i] = in.Byte();
    if (daylight > 1 || nameIndex[i] >= h.charCount) return false;
    out.types[i].isDaylight = daylight == 1;
  }
  in.Bytes(h.charCount);
  out.leaps.resize(h.leapCount);
  for (TzifLeap& leap : out.leaps) {
    leap.at = in.Signed(timeWidth);
    leap.correction = static_cast<std::int32_t>(in.Signed(4));
  }
  for (std::uint32_t i = 0; i < h.standardCount; ++i) out.types[i].isStandardTime = in.Byte() != 0;
  for (std::uint32_t i = 0; i < h.utCount; ++i) out.types[i].isUniversalTime = in.Byte() != 0;
  return in.Ok();
}

// "\n<rule>\n" closes a version 2 file; the last byte is taken for the newline.
std::string Footer(std::string_view rest) {
  // For example "\nEST5EDT\n" has 9 bytes, and the 7 between the newlines are kept, up to a NUL if
  // there is one.
  if (rest.size() < 2 || rest.front() != '\n') return {};
  rest = rest.substr(1, rest.size() - 2);
  return std::string(rest.substr(0, rest.find('\0')));
}

}  // namespace

std::optional<TzifData> ParseTzif(std::string_view bytes) {
  Reader in(bytes);
  std::optional<Header> header = ReadHeader(in);
  if (!header || header->typeCount == 0) return std::nullopt;
  TzifData data;
  if (header->version == '\0') {
    if (!ReadData(in, *header, 4, data)) return std::nullopt;
    return data;
  }
  if (in.Left() < DataSize(*header, 4)) return std::nullopt;
  in.Bytes(DataSize(*header, 4));
  // The second block has its own counts, which needn't match the first's.
  header = ReadHeader(in);
  if (!header || header->typeCount == 0 || !ReadData(in, *header, 8, data)) return std::nullopt;
  data.footer = Footer(in.Rest());
  return data;
}

}  // namespace core
