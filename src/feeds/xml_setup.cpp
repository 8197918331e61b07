#include "feeds/xml_setup.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <mutex>

#include "outbound/html_links.hpp"

namespace feeds {

namespace {

void silent(void*, const char*, ...) {}
void silentStructured(void*, xmlErrorPtr) {}

// Nothing a document names outside itself is ever read: no DTD, no external
// entity, from the network or from a file.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

void InitFeedParsers() {
  static std::once_flag once;
  std::call_once(once, [] {
    outbound::InitHtmlParser();
    xmlSetExternalEntityLoader(refuseExternal);
  });
}

void PrepareXmlThread() {
  InitFeedParsers();
  xmlSetGenericErrorFunc(nullptr, silent);
  xmlSetStructuredErrorFunc(nullptr, silentStructured);
}

}  // namespace feeds
