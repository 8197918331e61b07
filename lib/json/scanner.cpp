/*
 * Reads JSON tokens from text_ through one position, pos_, that every reader shares and leaves
 * just past what it accepted. Peek skips whitespace and shows the next byte, by which a caller
 * picks the reader. Malformed text goes through Fail, whose false return is passed up to stop the
 * read; a value of the wrong type is passed over by SkipMismatch, which returns true so reading
 * goes on. Result, asked at the end, reports malformed text ahead of a mismatch.
 */
#include "json/scanner.hpp"

#include <fmt/format.h>

#include "core/utf8_text.hpp"

namespace json {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHighSurrogate(unsigned u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(unsigned u) { return u >= 0xDC00 && u < 0xE000; }

}  // namespace

int Scanner::Peek() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  // The unsigned cast keeps byte 0xFF at 255, distinct from the -1 for the end.
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

bool Scanner::TryConsume(char c) {
  if (Peek() != static_cast<unsigned char>(c)) return false;
  ++pos_;
  return true;
}

bool Scanner::Expect(char c, std::string_view what) { return TryConsume(c) || Fail(what); }

bool Scanner::ReadNull() { return SkipLiteral("null"); }

bool Scanner::SkipLiteral(std::string_view word) {
  // Looks only at the word itself: in nullx the literal passes and x is left for the next read.
  if (text_.substr(pos_, word.size()) != word) return Fail("malformed literal");
  pos_ += word.size();
  return true;
}

bool Scanner::Fail(std::string_view what) {
  // Keeps the first message, because outer callers may call Fail again while unwinding, as
  // SkipValue does after a bad key.
  if (malformed_.empty()) malformed_ = fmt::format("{} at byte {}", what, pos_);
  return false;
}

core::Error Scanner::Result() const {
  if (!malformed_.empty()) return core::Error(malformed_);
  if (!mismatch_.empty()) return core::Error(mismatch_);
  return {};
}

bool Scanner::CheckDepth(int depth) { return depth < kMaxDepth || Fail("nested too deeply"); }

void Scanner::NoteMismatch(std::string_view what) {
  if (mismatch_.empty()) mismatch_ = fmt::format("{} before byte {}", what, pos_);
}

bool Scanner::SkipMismatch(int depth, std::string_view expected) {
  // Skips first, so pos_ is past the value when noted; hence the "before byte" wording.
  if (!SkipValue(depth)) return false;
  NoteMismatch(fmt::format("expected {}", expected));
  return true;
}

bool Scanner::ReadText(std::string& out, int depth) {
  if (Peek() != '"') return SkipMismatch(depth, "a string");
  // Cleared here because ReadString appends; on a mismatch the old text stays.
  out.clear();
  return ReadString(out);
}

bool Scanner::ReadBool(bool& out, int depth) {
  const int next = Peek();
  if (next == 't' && SkipLiteral("true")) {
    out = true;
    return true;
  }
  if (next == 'f' && SkipLiteral("false")) {
    out = false;
    return true;
  }
  // For t or f, SkipLiteral has already recorded the failure, so there is no value left to skip.
  return next == 't' || next == 'f' ? false : SkipMismatch(depth, "a boolean");
}

// Grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
Scanner::Number Scanner::ScanNumber(std::string_view& digits) {
  const std::size_t start = pos_;
  const auto next = [&] { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; };
  const auto digitRun = [&] {
    const std::size_t from = pos_;
    while (IsDigit(next())) ++pos_;
    return pos_ > from;
  };
  if (next() == '-') ++pos_;
  // A leading zero ends the integer part: 012 scans as 0 and leaves 12, which the caller then
  // meets where a comma or bracket should be.
  if (next() == '0') {
    ++pos_;
  } else if (!digitRun()) {
    return Number::kMalformed;
  }
  bool integer = true;
  if (next() == '.') {
    ++pos_;
    integer = false;
    if (!digitRun()) return Number::kMalformed;
  }
  if (next() == 'e' || next() == 'E') {
    ++pos_;
    integer = false;
    if (next() == '+' || next() == '-') ++pos_;
    if (!digitRun()) return Number::kMalformed;
  }
  digits = text_.substr(start, pos_ - start);
  return integer ? Number::kInteger : Number::kOther;
}

bool Scanner::ReadHex4(unsigned& value) {
  // pos_ moves only after four good digits, so errors point at the first of them.
  if (text_.size() - pos_ < 4) return Fail("cut short in a \\u escape");
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = text_[pos_ + i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return Fail("bad hex digit in a \\u escape");
    value = value << 4 | digit;
  }
  pos_ += 4;
  return true;
}

// At the byte after a backslash. A high surrogate escape joins the low one
// that follows it; a surrogate left without its partner becomes U+FFFD.
bool Scanner::ReadEscape(std::string& out) {
  if (pos_ >= text_.size()) return Fail("string cut short");
  const char c = text_[pos_++];
  switch (c) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      // Steps back so the reported position is that of the unknown character.
      --pos_;
      return Fail("unknown escape");
  }
  unsigned code = 0;
  if (!ReadHex4(code)) return false;
  if (IsHighSurrogate(code) && text_.substr(pos_, 2) == "\\u") {
    const std::size_t mark = pos_;
    pos_ += 2;
    unsigned low = 0;
    if (!ReadHex4(low)) return false;
    if (IsLowSurrogate(low)) {
      core::AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
      return true;
    }
    pos_ = mark;  // the next escape stands on its own
  }
  if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
    out += core::kReplacementCharacter;
  } else {
    core::AppendUtf8(out, code);
  }
  return true;
}

bool Scanner::ReadString(std::string& out) {
  ++pos_;  // the opening quote
  for (;;) {
    std::size_t run = pos_;
    // Plain ASCII is copied in one append; the run stops at bytes that need a decision.
    while (run < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++run;
    }
    out.append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= text_.size()) return Fail("string cut short");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!ReadEscape(out)) return false;
    } else if (c < 0x20) {
      return Fail("control character in a string");
    } else if (const std::size_t length = core::DecodeUtf8(text_.substr(pos_)).length; length == 0) {
      // Replaces a single byte and resumes at the next, so a cut-off E2 82 before the closing
      // quote becomes two replacement characters.
      out += core::kReplacementCharacter;
      ++pos_;
    } else {
      out.append(text_.data() + pos_, length);
      pos_ += length;
    }
  }
}

bool Scanner::SkipScalar() {
  switch (Peek()) {
    case '"': {
      // Skipped strings are still decoded in full, so bad escapes in unused members fail too.
      std::string discard;
      return ReadString(discard);
    }
    case 't':
      return SkipLiteral("true");
    case 'f':
      return SkipLiteral("false");
    case 'n':
      return SkipLiteral("null");
    case -1:
      return Fail("value expected, input cut short");
    default: {
      std::string_view digits;
      // Stray punctuation lands here as well: in [1,] the bracket after the comma is scanned as a
      // number and fails.
      return ScanNumber(digits) != Number::kMalformed || Fail("malformed value");
    }
  }
}

// One loop over the value's tokens with an explicit stack of open
// containers, so that nesting costs heap, not call stack.
bool Scanner::SkipValue(int depth) {
  std::string open;  // '{' or '[' per open container, innermost last
  for (;;) {
    const int c = Peek();
    if (c == '{' || c == '[') {
      // Counts the containers around the value plus those opened here, before this one is pushed.
      if (!CheckDepth(depth + static_cast<int>(open.size()))) return false;
      ++pos_;
      open += static_cast<char>(c);
      const char close = c == '{' ? '}' : ']';
      if (!TryConsume(close)) {
        if (c == '{' && !(Peek() == '"' && SkipScalar() && Expect(':', "':' expected"))) {
          return Fail("member key expected");
        }
        continue;  // the first element's value
      }
      // An empty container is already a finished value, so it goes straight to the closing loop.
      open.pop_back();
    } else if (!SkipScalar()) {
      return false;
    }
    // After a value: close finished containers, then step to the next element.
    for (;;) {
      // In [1,{"a":2}] the 2 is followed by } and ], which pop both containers in this loop and
      // end the skip.
      if (open.empty()) return true;
      const char close = open.back() == '{' ? '}' : ']';
      if (TryConsume(close)) {
        open.pop_back();
        continue;
      }
      if (!Expect(',', "',' or end of container expected")) return false;
      // A comma in an object must lead to another key, so {"a":1,} fails here.
      if (open.back() == '{' && !(Peek() == '"' && SkipScalar() && Expect(':', "':' expected"))) {
        return Fail("member key expected");
      }
      break;
    }
  }
}

}  // namespace json
