/*
 * Wraps each libcurl handle type in a unique_ptr whose deleter calls the matching libcurl release
 * function. Each CurlGlobal object pairs one global initialisation with one global cleanup.
 */
#pragma once
// Owners for libcurl's handles, so every exit path releases them.

#include <curl/curl.h>

#include <memory>

namespace pagiro {

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlShareCleanup {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// For strings that libcurl allocates and hands back, which must be released through curl_free.
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlText = std::unique_ptr<char, CurlFree>;

// libcurl's global set-up, reference-counted by libcurl itself.
class CurlGlobal {
public:
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    // Copying is deleted so each object's cleanup matches exactly its own initialisation. Moving
    // is unavailable too, because declared copy operations suppress the implicit move operations.
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace pagiro
