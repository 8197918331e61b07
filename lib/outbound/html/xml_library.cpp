// libxml2's functions as this program calls them (the link finder, the feed
// reader), each handing on to the library, which is opened the first time one
// of them is called (see curl_library.cpp in the folder above: the same for
// libcurl). A server whose link checks and feeds are off never maps libxml2
// and the libraries it needs. A function called anywhere else is added here.

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "outbound/lazy_library.hpp"

namespace {

outbound::LazyLibrary& Xml() {
  static outbound::LazyLibrary library("libxml2.so.2");
  return library;
}

// The library's function `name`, of the type of this program's own,
// resolved on its first call.
#define XML_REAL(name)                                            \
  (*[] {                                                          \
    static auto* const real = Xml().Get<decltype(::name)>(#name); \
    return real;                                                  \
  }())

// What the library's xmlFree (a variable holding its deallocator) holds.
void FreeThroughLibrary(void* memory) {
  static xmlFreeFunc* const real = Xml().Get<xmlFreeFunc>("xmlFree");
  (*real)(memory);
}

}  // namespace

extern "C" {

xmlFreeFunc xmlFree = FreeThroughLibrary;

void xmlInitParser() { return XML_REAL(xmlInitParser)(); }
void xmlSetGenericErrorFunc(void* context, xmlGenericErrorFunc handler) {
  return XML_REAL(xmlSetGenericErrorFunc)(context, handler);
}
void xmlSetStructuredErrorFunc(void* context, xmlStructuredErrorFunc handler) {
  return XML_REAL(xmlSetStructuredErrorFunc)(context, handler);
}
void xmlThrDefSetGenericErrorFunc(void* context, xmlGenericErrorFunc handler) {
  return XML_REAL(xmlThrDefSetGenericErrorFunc)(context, handler);
}
void xmlThrDefSetStructuredErrorFunc(void* context, xmlStructuredErrorFunc handler) {
  return XML_REAL(xmlThrDefSetStructuredErrorFunc)(context, handler);
}
htmlDocPtr htmlReadMemory(const char* buffer, int size, const char* url, const char* encoding, int options) {
  return XML_REAL(htmlReadMemory)(buffer, size, url, encoding, options);
}
xmlDocPtr xmlReadMemory(const char* buffer, int size, const char* url, const char* encoding, int options) {
  return XML_REAL(xmlReadMemory)(buffer, size, url, encoding, options);
}
void xmlSetExternalEntityLoader(xmlExternalEntityLoader loader) { return XML_REAL(xmlSetExternalEntityLoader)(loader); }
xmlChar* xmlNodeGetBase(const xmlDoc* doc, const xmlNode* node) { return XML_REAL(xmlNodeGetBase)(doc, node); }
xmlNodePtr xmlDocGetRootElement(const xmlDoc* doc) { return XML_REAL(xmlDocGetRootElement)(doc); }
void xmlFreeDoc(xmlDocPtr doc) { return XML_REAL(xmlFreeDoc)(doc); }
xmlChar* xmlGetNoNsProp(const xmlNode* node, const xmlChar* name) { return XML_REAL(xmlGetNoNsProp)(node, name); }
int xmlStrcasecmp(const xmlChar* a, const xmlChar* b) { return XML_REAL(xmlStrcasecmp)(a, b); }

}  // extern "C"
