// libcurl's functions as this program calls them, each handing on to the
// library, which is opened the first time one of them is called. A server
// with no outbound feature on thus never maps libcurl and the libraries it
// needs (several MiB of resident memory); one with them opens it when the
// feature starts.
//
// The definitions take the place of the library's own at link time (this
// program does not link libcurl); each resolves its counterpart in the
// opened library by name, so a copy of libcurl loaded by other means is
// called the same way.

#define CURL_DISABLE_TYPECHECK  // the definitions below, not calls through the checking macros
#include <curl/curl.h>

#include <cstdarg>

#include "outbound/lazy_library.hpp"

namespace {

outbound::LazyLibrary& Curl() {
  static outbound::LazyLibrary library("libcurl.so.4");
  return library;
}

using AnyFunction = void (*)();

}  // namespace

// The library's function `name`, of the type of this program's own,
// resolved on its first call.
#define CURL_REAL(name)                                            \
  (*[] {                                                           \
    static auto* const real = Curl().Get<decltype(::name)>(#name); \
    return real;                                                   \
  }())

extern "C" {

CURLcode curl_global_init(long flags) { return CURL_REAL(curl_global_init)(flags); }
CURL* curl_easy_init() { return CURL_REAL(curl_easy_init)(); }
void curl_easy_cleanup(CURL* curl) { return CURL_REAL(curl_easy_cleanup)(curl); }
const char* curl_easy_strerror(CURLcode code) { return CURL_REAL(curl_easy_strerror)(code); }
void curl_free(void* p) { return CURL_REAL(curl_free)(p); }

// The option's number tells the type of its value (curl.h's CURLOPTTYPE_*).
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  auto* const real = CURL_REAL(curl_easy_setopt);
  va_list value;
  va_start(value, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = real(curl, option, va_arg(value, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    code = real(curl, option, va_arg(value, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    code = real(curl, option, va_arg(value, AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    code = real(curl, option, va_arg(value, curl_off_t));
  } else {
    code = real(curl, option, va_arg(value, void*));
  }
  va_end(value);
  return code;
}

// Every CURLINFO_* takes a pointer to where the value goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  auto* const real = CURL_REAL(curl_easy_getinfo);
  va_list value;
  va_start(value, info);
  const CURLcode code = real(curl, info, va_arg(value, void*));
  va_end(value);
  return code;
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index, unsigned int origin, int request,
                           struct curl_header** hout) {
  return CURL_REAL(curl_easy_header)(easy, name, index, origin, request, hout);
}

CURLM* curl_multi_init() { return CURL_REAL(curl_multi_init)(); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return CURL_REAL(curl_multi_cleanup)(multi); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) { return CURL_REAL(curl_multi_add_handle)(multi, easy); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return CURL_REAL(curl_multi_remove_handle)(multi, easy);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) { return CURL_REAL(curl_multi_info_read)(multi, queued); }
CURLMcode curl_multi_perform(CURLM* multi, int* running) { return CURL_REAL(curl_multi_perform)(multi, running); }
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
  return CURL_REAL(curl_multi_poll)(multi, extra, count, timeoutMs, ready);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return CURL_REAL(curl_multi_wakeup)(multi); }

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  return CURL_REAL(curl_slist_append)(list, text);
}
void curl_slist_free_all(struct curl_slist* list) { return CURL_REAL(curl_slist_free_all)(list); }

CURLU* curl_url() { return CURL_REAL(curl_url)(); }
void curl_url_cleanup(CURLU* url) { return CURL_REAL(curl_url_cleanup)(url); }
CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
  return CURL_REAL(curl_url_get)(url, what, part, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
  return CURL_REAL(curl_url_set)(url, what, part, flags);
}

}  // extern "C"
