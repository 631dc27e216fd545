/*
 * Ties libcurl's easy, multi and header-list handles to unique_ptr owners whose deleters call the
 * matching libcurl cleanup. Global initialisation is wrapped in a non-copyable object whose
 * lifetime brackets init and cleanup.
 */
#pragma once
// Owners of libcurl handles.

#include <curl/curl.h>

#include <memory>

namespace pagiro {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// libcurl's global set-up, reference-counted by libcurl itself.
class CurlGlobal {
public:
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    // A copy would run cleanup a second time without a matching init.
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace pagiro
