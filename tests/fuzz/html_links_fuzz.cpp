// The HTML link finder on hostile pages. The first byte picks a site and a
// link to it, the second where the link goes, the rest is the page. The
// finder writes nothing to standard output or error, gives the same answer
// for the same page every time (another site asked in between), and finds
// the link once it is inserted into the page at a tag boundary of plain
// markup (text and simple flow tags from the start of the page on).
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/html_links.hpp"

namespace {

struct SiteAndLink {
  std::string_view site;
  std::string_view href;
};

// Each link points to its site under the finder's rules (case, "www.",
// default ports, scheme-relative links).
constexpr std::array<SiteAndLink, 6> kLinks{{
    {"blog.example", "https://blog.example/"},
    {"Blog.Example", "http://WWW.blog.example/post?x=1#top"},
    {"www.blog.example", "//blog.example/"},
    {"blog.example:8443", "https://blog.example:8443/"},
    {"blog.example:443", "HTTPS://blog.example/"},
    {"  blog.example ", " \nhttps://blog.example \t"},
}};

constexpr std::array<std::string_view, 3> kQuotes{"\"", "'", ""};

// Tags after which an anchor is still an anchor in the body: no raw text,
// no form control, no table, no foreign content, and no end of the body.
bool isFlowTag(std::string_view name) {
  static constexpr std::array<std::string_view, 24> tags{
      "html", "body", "div", "p",  "span", "b",   "i",    "em",      "strong",  "ul",     "ol",     "li",
      "h1",   "h2",   "h3",  "br", "hr",   "nav", "main", "section", "article", "header", "footer", "blockquote"};
  for (const std::string_view tag : tags) {
    if (name == tag) return true;
  }
  return false;
}

// NUL included: a browser reads past it.
bool isPlainText(char c) {
  return (c >= 0x20 && c < 0x7f && c != '<' && c != '&') || c == '\n' || c == '\t' || c == '\0';
}

// The offsets from the start of the page that end a run of plain text or a
// simple tag, as long as everything before them is plain: "<name>" or
// "</name>" of a flow tag (the end of html and body excluded).
std::vector<std::size_t> plainBoundaries(std::string_view page) {
  std::vector<std::size_t> offsets{0};
  std::size_t at = 0;
  while (at < page.size()) {
    if (isPlainText(page[at])) {
      while (at < page.size() && isPlainText(page[at])) ++at;
    } else if (page[at] == '<') {
      const std::size_t close = page.find('>', at);
      if (close == std::string_view::npos) break;
      std::string_view name = page.substr(at + 1, close - at - 1);
      const bool end = !name.empty() && name.front() == '/';
      if (end) name.remove_prefix(1);
      if (!isFlowTag(name) || (end && (name == "html" || name == "body"))) break;
      at = close + 1;
    } else {
      break;
    }
    offsets.push_back(at);
  }
  return offsets;
}

// Captures standard output and error while the finder runs.
class Capture {
 public:
  Capture() : file_(::memfd_create("fuzz-output", 0)) {
    if (file_ < 0) std::abort();
  }

  template <typename Run>
  bool Silent(Run run) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = ::dup(1), err = ::dup(2);
    if (::ftruncate(file_, 0) != 0 || ::lseek(file_, 0, SEEK_SET) != 0) std::abort();
    ::dup2(file_, 1);
    ::dup2(file_, 2);
    run();
    std::fflush(stdout);
    std::fflush(stderr);
    restore(out, 1);
    restore(err, 2);
    return ::lseek(file_, 0, SEEK_END) == 0;
  }

 private:
  static void restore(int saved, int fd) {
    if (saved < 0) {
      ::close(fd);
      return;
    }
    ::dup2(saved, fd);
    ::close(saved);
  }

  int file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const SiteAndLink& link = kLinks[data[0] % kLinks.size()];
  const std::string_view quote = kQuotes[(data[0] / kLinks.size()) % kQuotes.size()];
  const std::string_view page(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string_view other = link.site == "blog.example" ? "other.example" : "blog.example";

  static Capture capture;
  bool first = false, again = false;
  if (!capture.Silent([&] {
        first = outbound::LinksToHost(page, link.site);
        outbound::LinksToHost(page, other);
        again = outbound::LinksToHost(page, link.site);
      })) {
    std::abort();
  }
  if (first != again) std::abort();
  // An unquoted value cannot hold blanks.
  if (quote.empty() && link.href.find_first_of(" \t\n") != std::string_view::npos) return 0;

  const std::vector<std::size_t> offsets = plainBoundaries(page);
  const std::size_t at = offsets[data[1] % offsets.size()];
  std::string linked(page.substr(0, at));
  linked.append("<a href=").append(quote).append(link.href).append(quote).append(">x</a>");
  linked.append(page.substr(at));
  bool found = false;
  if (!capture.Silent([&] { found = outbound::LinksToHost(linked, link.site); })) std::abort();
  if (!found) std::abort();
  return 0;
}
