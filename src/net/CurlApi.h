// libcurl as the network transfers (mail sent over SMTP, pages published over FTP) use it,
// reached through the module kivo_curl: the program neither links libcurl nor starts its tree
// (TLS, SSH, LDAP, RTMP) before the first transfer. The wrappers below have libcurl's names
// without the "curl_" prefix and may be called once LoadCurlApi() has succeeded.
#pragma once

#include <QString>

#include <curl/curl.h>

namespace kivo {

struct CurlApi {
  CURL *(*easy_init)();
  void (*easy_cleanup)(CURL *);
  void (*easy_reset)(CURL *);
  CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
  CURLcode (*easy_perform)(CURL *);
  CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
  const char *(*easy_strerror)(CURLcode);
  CURLM *(*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM *);
  CURLMcode (*multi_add_handle)(CURLM *, CURL *);
  CURLMcode (*multi_remove_handle)(CURLM *, CURL *);
  CURLMcode (*multi_perform)(CURLM *, int *);
  CURLMcode (*multi_poll)(CURLM *, struct curl_waitfd[], unsigned int, int, int *);
  CURLMsg *(*multi_info_read)(CURLM *, int *);
  struct curl_slist *(*slist_append)(struct curl_slist *, const char *);
  void (*slist_free_all)(struct curl_slist *);
};

// The module's table (libcurl set up once for the whole program), loaded on the first call and
// looked for again at each; nullptr with the reason in `problem`, which names the module, when
// it cannot be found or loaded. Safe from any thread; but the first load sets up libcurl and
// OpenSSL for the whole program, which belongs on the program's own thread: a transport made
// there and used on a worker loads it when made (the state OpenSSL keeps for the thread that
// sets it up is never freed when a worker thread ends).
const CurlApi *LoadCurlApi(QString *problem = nullptr);

namespace libcurl {

namespace detail {
// The table LoadCurlApi() found.
const CurlApi &api();
}  // namespace detail

inline CURL *easy_init() { return detail::api().easy_init(); }
inline void easy_cleanup(CURL *h) { detail::api().easy_cleanup(h); }
inline void easy_reset(CURL *h) { detail::api().easy_reset(h); }
template <typename T>
CURLcode easy_setopt(CURL *h, CURLoption option, T value) {
  return detail::api().easy_setopt(h, option, value);
}
inline CURLcode easy_perform(CURL *h) { return detail::api().easy_perform(h); }
template <typename T>
CURLcode easy_getinfo(CURL *h, CURLINFO info, T *value) {
  return detail::api().easy_getinfo(h, info, value);
}
inline const char *easy_strerror(CURLcode code) { return detail::api().easy_strerror(code); }
inline CURLM *multi_init() { return detail::api().multi_init(); }
inline CURLMcode multi_cleanup(CURLM *m) { return detail::api().multi_cleanup(m); }
inline CURLMcode multi_add_handle(CURLM *m, CURL *h) { return detail::api().multi_add_handle(m, h); }
inline CURLMcode multi_remove_handle(CURLM *m, CURL *h) { return detail::api().multi_remove_handle(m, h); }
inline CURLMcode multi_perform(CURLM *m, int *running) { return detail::api().multi_perform(m, running); }
inline CURLMcode multi_poll(CURLM *m, struct curl_waitfd extra[], unsigned int count, int ms, int *fds) {
  return detail::api().multi_poll(m, extra, count, ms, fds);
}
inline CURLMsg *multi_info_read(CURLM *m, int *left) { return detail::api().multi_info_read(m, left); }
inline struct curl_slist *slist_append(struct curl_slist *list, const char *text) {
  return detail::api().slist_append(list, text);
}
inline void slist_free_all(struct curl_slist *list) { detail::api().slist_free_all(list); }

}  // namespace libcurl

}  // namespace kivo
