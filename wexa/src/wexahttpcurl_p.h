#ifndef WEXAHTTPCURL_P_H
#define WEXAHTTPCURL_P_H

// libcurl for the runtime's HTTP client, loaded with the first transfer, not
// with this library: most runs transfer nothing, and loading it (with its
// TLS libraries) would cost every start.

// The calls go through the table below: curl's type-checking macros would
// name the library's symbols directly.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <QtCore/QByteArray>

#define WEXA_CURL_FUNCTIONS(F)                                                                                  \
    F(global_init) F(easy_init) F(easy_cleanup) F(easy_setopt) F(easy_getinfo) F(easy_pause) F(easy_strerror)  \
    F(multi_init) F(multi_cleanup) F(multi_setopt) F(multi_add_handle) F(multi_remove_handle)                  \
    F(multi_socket_action) F(multi_info_read) F(slist_append) F(slist_free_all)

// The functions of libcurl the client calls, without their "curl_" prefix.
struct WEXACurl
{
#define WEXA_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    WEXA_CURL_FUNCTIONS(WEXA_CURL_MEMBER)
#undef WEXA_CURL_MEMBER
};

// libcurl, loaded and initialised once for the process (thread-safe); null
// when it cannot be, with the reason in *error (said once in the log too).
const WEXACurl *wexaCurl(QByteArray *error);

#endif // WEXAHTTPCURL_P_H
