// The transport on libcurl.
#include <curl/curl.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "http/transport.h"

namespace quillo::http {

namespace {

// These deleters let each unique_ptr free its curl object on every early return as well as at the
// end, so no failure path below frees anything by hand.
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Sets options one after another until the first that fails; `rc` keeps
// that failure, so a run of settings needs one check at its end.
struct OptionSetter {
  CURL* handle;
  CURLcode rc = CURLE_OK;
  // Being a template, it passes each value on with its own type, so a long stays a long and a
  // pointer stays a pointer when it reaches curl's variadic setter.
  template <class Value>
  void operator()(CURLoption option, Value value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, option, value);
  }
};

// What every request sets: the address, where curl writes its error text,
// no signals (the program may run threads), the time limit, and only HTTP
// and HTTPS.
void setBasics(OptionSetter& set, const std::string& url, char* errorBuffer, long timeoutMs) {
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, timeoutMs);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
}

// Points at the Response's own body, so whatever was read before a failure is still in the answer.
struct Sink {
  std::string* body;
  size_t limit;
};

// Returning less than it was given makes curl stop with CURLE_WRITE_ERROR;
// nothing else makes this function refuse data.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // With a limit of 100, a body of 90 and a chunk of 20, 110 exceeds 100, so 0 is returned and
  // nothing is appended; the body never holds more than the limit. With a limit of 0, any
  // non-empty chunk is refused.
  if (sink->body->size() + size * count > sink->limit) return 0;
  sink->body->append(data, size * count);
  return size * count;
}

// tooLarge separates a refusal by the limit from other write errors, because curl reports both as
// CURLE_WRITE_ERROR.
struct DownloadSink {
  std::string body;
  size_t limit;
  bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<DownloadSink*>(user);
  // The flag is set before refusing, so download() can report kTooLarge whatever code curl
  // returns.
  if (sink->body.size() + size * count > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body.append(data, size * count);
  return size * count;
}

// Called by curl for every connection it opens, after name resolution.
curl_socket_t openCheckedSocket(void* user, curlsocktype, curl_sockaddr* address) {
  // The Download that download() set as CURLOPT_OPENSOCKETDATA; its reference stays valid until
  // curl_easy_perform returns.
  const auto* download = static_cast<const Download*>(user);
  // An empty allowConnection checks nothing, and every address is connected.
  if (download->allowConnection &&
      !download->allowConnection(reinterpret_cast<const sockaddr*>(&address->addr))) {
    // curl takes CURL_SOCKET_BAD as a failed connection.
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Gives nullopt when curl has no such part or cannot return it.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK) return std::nullopt;
  // The text is copied first because curl owns it and curl_free releases it.
  std::string out(value);
  curl_free(value);
  return out;
}

// Only the step and the error are set; status stays 0 and the body stays empty.
Response failure(Step step, std::string error) {
  Response out;
  out.failedAt = step;
  out.error = std::move(error);
  return out;
}

class CurlTransport final : public Transport {
 public:
  // The static in quillo_http_transport builds this object on its first matching call, so global
  // init runs then; download reads the result and refuses to run when it is false.
  CurlTransport() : initialised_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

  UrlParts parseUrl(const std::string& url) override {
    UrlParts parts;
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) {
      parts.outOfMemory = true;
      return parts;
    }
    // A URL curl refuses leaves valid false and every part empty.
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return parts;
    parts.valid = true;
    parts.scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    parts.host = urlPart(parsed.get(), CURLUPART_HOST);
    parts.query = urlPart(parsed.get(), CURLUPART_QUERY);
    parts.fragment = urlPart(parsed.get(), CURLUPART_FRAGMENT);
    return parts;
  }

  DownloadResult download(const Download& download) override {
    DownloadResult out;
    // out is captured by reference, so a status and body stored before fail is called stay in the
    // result; each call is a return, so out is not used after the move.
    auto fail = [&out](DownloadResult::Failure failure, std::string error) {
      out.failure = failure;
      out.error = std::move(error);
      return std::move(out);
    };
    if (!initialised_) {
      return fail(DownloadResult::Failure::kSetup, "cannot initialise the http library");
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return fail(DownloadResult::Failure::kSetup, "cannot create an http handle");
    CURL* h = easy.get();
    DownloadSink sink{{}, download.maxBytes};
    // curl writes its error text here during the transfer, so the buffer must live until perform
    // returns.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    OptionSetter set{h};
    setBasics(set, download.url, errorBuffer, static_cast<long>(download.timeout.count()));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(download.connectTimeout.count()));
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, download.maxRedirects);
    // A proxy would make the connection check see the proxy, not the target.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download.maxBytes));
    set(CURLOPT_OPENSOCKETFUNCTION, &openCheckedSocket);
    set(CURLOPT_OPENSOCKETDATA, &download);
    set(CURLOPT_WRITEFUNCTION, &collect);
    set(CURLOPT_WRITEDATA, &sink);
    set(CURLOPT_USERAGENT, download.userAgent.c_str());
    // One check covers every option above, since OptionSetter stops at the first one that fails.
    CURLcode rc = set.rc;
    if (rc != CURLE_OK) {
      return fail(DownloadResult::Failure::kSetup,
                  std::string("configure download: ") + curl_easy_strerror(rc));
    }
    rc = curl_easy_perform(h);
    // Read even after a failure; with redirects it is the last answer's status, and 0 when none
    // arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
    out.body = std::move(sink.body);
    // Too large arrives two ways: an announced length beyond CURLOPT_MAXFILESIZE_LARGE stops
    // before the body, and a streamed body beyond the limit is refused in collect.
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      return fail(DownloadResult::Failure::kTooLarge, "");
    }
    if (rc == CURLE_TOO_MANY_REDIRECTS) return fail(DownloadResult::Failure::kTooManyRedirects, "");
    if (rc == CURLE_OPERATION_TIMEDOUT) return fail(DownloadResult::Failure::kTimedOut, "");
    // curl's own error text is more specific, so it is used when present; otherwise the generic
    // text for the code.
    if (rc != CURLE_OK) {
      return fail(DownloadResult::Failure::kOther,
                  errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc));
    }
    return out;
  }

  // The URL goes through curl's parser before any handle exists, so a bad URL is reported as
  // kBuild with curl's reason.
  Response post(const Request& request) override {
    {
      CURLU* parsed = curl_url();
      CURLUcode rc = parsed ? curl_url_set(parsed, CURLUPART_URL, request.url.c_str(), 0)
                            : CURLUE_OUT_OF_MEMORY;
      curl_url_cleanup(parsed);
      if (rc != CURLUE_OK) {
        return failure(Step::kBuild, std::string("invalid request url: ") + curl_url_strerror(rc));
      }
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return failure(Step::kBuild, "cannot create an http handle");
    CURL* h = easy.get();
    // Kept at a fixed address until the transfer ends: curl holds pointers to it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // CURLOPT_HTTPHEADER keeps only a pointer, so the list must outlive the transfer; it is freed
    // when post returns.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& header : request.headers) {
      curl_slist* list = curl_slist_append(headers.get(), header.c_str());
      // The headers appended so far are freed by the unique_ptr.
      if (list == nullptr) return failure(Step::kBuild, "out of memory");
      // Appending keeps the list's head.
      if (!headers) headers.reset(list);
    }
    OptionSetter set{h};
    setBasics(set, request.url, errorBuffer, static_cast<long>(request.timeout.count()));
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_WRITEFUNCTION, &appendBody);
    // An answer announced larger than the limit is refused before its body.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxAnswerBytes));
    // "*" turns off the proxy for every host.
    if (request.noProxy) set(CURLOPT_NOPROXY, "*");
    // The size is set before the copy, so curl copies exactly that many bytes and request.body
    // need not outlive the call.
    if (request.body) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      set(CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    }
    CURLcode rc = set.rc;
    if (rc != CURLE_OK) {
      return failure(Step::kBuild,
                     std::string("configure http request: ") + curl_easy_strerror(rc));
    }

    // Declared after the easy handle, so it is destroyed first, before the handle it was made
    // from.
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    if (request.part) {
      const FilePart& file = *request.part;
      mime.reset(curl_mime_init(h));
      // A failed curl_mime_init and a failed curl_mime_addpart both end up as kCreatePart.
      curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
      if (part == nullptr || curl_mime_name(part, file.name.c_str()) != CURLE_OK ||
          curl_mime_filename(part, file.fileName.c_str()) != CURLE_OK ||
          curl_mime_type(part, file.type.c_str()) != CURLE_OK) {
        return failure(Step::kCreatePart, "cannot create part");
      }
      if (rc = curl_mime_data(part, file.data.data(), file.data.size()); rc != CURLE_OK) {
        return failure(Step::kPartData, curl_easy_strerror(rc));
      }
      // Set directly, not through OptionSetter, so a failure is reported as kAttachForm.
      if (rc = curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get()); rc != CURLE_OK) {
        return failure(Step::kAttachForm, curl_easy_strerror(rc));
      }
    }

    Response out;
    Sink sink{&out.body, request.maxAnswerBytes};
    // Set only after every early return, pointing at a sink that lives on the stack until perform
    // returns.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
    if (rc == CURLE_OK) return out;
    out.failedAt = Step::kSend;
    out.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc);
    // appendBody is the only source of a write error here, so CURLE_WRITE_ERROR means the limit
    // was reached while reading.
    out.tooLarge = rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED;
    return out;
  }

 private:
  const bool initialised_;
};

}  // namespace
}  // namespace quillo::http

// Null is returned to a caller built against another kInterfaceVersion, so a module of another
// build is never called.
extern "C" __attribute__((visibility("default"))) quillo::http::Transport* quillo_http_transport(
    int interfaceVersion) {
  if (interfaceVersion != quillo::http::kInterfaceVersion) return nullptr;
  // A function-local static is created once, even when threads call at the same time, and lives
  // until the program exits.
  static quillo::http::CurlTransport transport;
  return &transport;
}
