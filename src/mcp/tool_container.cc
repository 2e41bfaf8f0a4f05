/*
 * Wraps the container of a command-line run for one tool call. instrumentContainer replaces the
 * converter with one that holds a process-wide mutex and passes the call's stop token into each
 * conversion. It replaces the WeChat client with one that refuses every request once the call is
 * cancelled and reports publish status checks as progress. It rebuilds the draft service over
 * those two wrappers and wraps it so its upload lines become progress notifications. The wrappers
 * keep a reference to the CallContext, so the call must outlive the container's services.
 */
#include "mcp/tool_container.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <utility>

#include "wechat/draft_admin.h"

namespace quillo::mcp {

// Built once, so every request refused for cancellation fails with this same value.
const base::Error ErrCancelled = base::newError("cancelled by the client");

namespace {

// A note on one status check of a publish wait. It names the publication,
// so that a client that stops waiting (its own timeout, say) resumes it
// rather than submitting the draft a second time.
std::string statusCheckLine(int64_t check, const std::string& requestBody) {
  std::string line = "checking publication status (" + std::to_string(check) + ")";
  // Parsing without a callback and with exceptions off turns a body that is not JSON into a
  // discarded value, not a throw, so is_object fails and the plain line is returned.
  nlohmann::json request = nlohmann::json::parse(requestBody, nullptr, false);
  if (!request.is_object() || !request.contains("publish_id")) return line;
  const nlohmann::json& id = request["publish_id"];
  // A string ID is shown without quotes; any other JSON is dumped as written, so a number 42 shows
  // as 42.
  const std::string publishID = id.is_string() ? id.get<std::string>() : id.dump();
  line += " of publish_id " + publishID;
  // Only the first check carries the resume hint, so later lines stay short: check 1 of publish_id
  // "abc" reads "checking publication status (1) of publish_id abc; should this wait ...".
  if (check == 1) {
    line += "; should this wait be cut short, publish_draft with publish_id " + publishID +
            " resumes it without publishing again";
  }
  return line;
}

// A function-local static, built on first use and shared by every SerialConverter of every call;
// this one mutex is what makes conversions of concurrent calls wait for each other.
std::mutex& conversionMutex() {
  static std::mutex mu;
  return mu;
}

// One conversion at a time, each stopped by its call's cancellation (a
// formula being drawn holds the engine until it ends).
class SerialConverter : public convert::MarkdownConverter {
 public:
  SerialConverter(std::unique_ptr<convert::MarkdownConverter> inner, std::stop_token stop)
      : inner_(std::move(inner)), stop_(std::move(stop)) {}

  std::expected<convert::ConvertResult, base::Error> Convert(
      const convert::ConvertInput& input) const override {
    // The lock is held for the whole inner conversion. A call cancelled while it waits here still
    // blocks until it gets the lock, and its stop token only reaches the engine after that.
    std::lock_guard lock(conversionMutex());
    // Only the copy gets this call's Stop, so the caller's input keeps its own.
    convert::ConvertInput stoppable = input;
    stoppable.Stop = stop_;
    return inner_->Convert(stoppable);
  }

 private:
  std::unique_ptr<convert::MarkdownConverter> inner_;
  std::stop_token stop_;
};

// Each request is one step: a cancelled call sends nothing more.
class StoppableClient : public wechat::WeChatClient {
 public:
  StoppableClient(std::unique_ptr<wechat::WeChatClient> inner, CallContext& call)
      : inner_(std::move(inner)), call_(call) {}

  std::expected<std::string, base::Error> AccessToken() override {
    if (stopped()) return std::unexpected(ErrCancelled);
    return inner_->AccessToken();
  }
  wechat::AddDraftResult AddDraft(const std::vector<wechat::DraftArticle>& articles) override {
    if (stopped()) return wechat::AddDraftResult{std::unexpected(ErrCancelled), std::nullopt};
    return inner_->AddDraft(articles);
  }
  std::expected<std::string, base::Error> UploadContentImage(const std::string& path) override {
    if (stopped()) return std::unexpected(ErrCancelled);
    return inner_->UploadContentImage(path);
  }
  std::expected<wechat::UploadedMaterial, base::Error> UploadMaterial(
      const std::string& path) override {
    if (stopped()) return std::unexpected(ErrCancelled);
    return inner_->UploadMaterial(path);
  }
  std::expected<std::string, base::Error> UploadContentImageData(const std::string& fileName,
                                                                 std::string_view bytes) override {
    if (stopped()) return std::unexpected(ErrCancelled);
    return inner_->UploadContentImageData(fileName, bytes);
  }
  std::expected<wechat::UploadedMaterial, base::Error> UploadMaterialData(
      const std::string& fileName, std::string_view bytes) override {
    if (stopped()) return std::unexpected(ErrCancelled);
    return inner_->UploadMaterialData(fileName, bytes);
  }
  std::expected<std::string, base::Error> PostJSON(const std::string& op, const std::string& path,
                                                   const std::string& body) override {
    if (stopped()) return std::unexpected(ErrCancelled);
    // Only requests to the publish status path count, and only when the call has a progress
    // callback. The counter rises before the request is sent, so the first check is reported as 1.
    if (path == wechat::kPublishStatusPath && call_.progress) {
      ++statusChecks_;
      call_.progress(static_cast<double>(statusChecks_), std::nullopt,
                     statusCheckLine(statusChecks_, body));
    }
    return inner_->PostJSON(op, path, body);
  }

 private:
  bool stopped() const { return call_.stop.stop_requested(); }

  std::unique_ptr<wechat::WeChatClient> inner_;
  CallContext& call_;
  // One wrapper is made per call, so the count starts from zero for each call.
  int64_t statusChecks_ = 0;
};

// Upload progress: the service announces each image before it is sent.
class ReportingDraftService : public wechat::DraftService {
 public:
  ReportingDraftService(std::unique_ptr<wechat::DraftService> inner, CallContext& call)
      : inner_(std::move(inner)), call_(call) {}

  std::expected<wechat::CreateDraftResult, base::Error> CreateDraft(
      const wechat::CreateDraftInput& input) override {
    // Without a progress callback, the input passes through untouched.
    if (!call_.progress) return inner_->CreateDraft(input);
    wechat::CreateDraftInput reported = input;
    CallContext& call = call_;
    // The lambda forwards each line to the caller's own Progress first and keeps the call by
    // reference. Its mutable n counts the lines seen.
    reported.Progress = [shown = input.Progress, &call, n = 0.0](std::string_view line) mutable {
      if (shown) shown(line);
      // "uploading <n>/<total> ...": the total is the service's own count.
      size_t at = 0, total = 0;
      std::string text(line);
      // The line "uploading 3/7 a.png" parses to at=3 and total=7, so 7 is sent as the total. Any
      // other line sends no total. Either way the progress value is n, the count of lines, not the
      // parsed 3.
      bool counted = std::sscanf(text.c_str(), "uploading %zu/%zu", &at, &total) == 2;
      call.progress(++n, counted ? std::optional<double>(static_cast<double>(total)) : std::nullopt,
                    text);
    };
    return inner_->CreateDraft(reported);
  }

 private:
  std::unique_ptr<wechat::DraftService> inner_;
  CallContext& call_;
};

}  // namespace

void instrumentContainer(app::Container& c, CallContext& call) {
  // The service refers to the converter and the client: it goes first.
  c.DraftService.reset();
  c.Converter = std::make_unique<SerialConverter>(std::move(c.Converter), call.stop.get_token());
  c.WeChatClient = std::make_unique<StoppableClient>(std::move(c.WeChatClient), call);
  // The new service gets the wrapped converter and client by reference, so each of its conversions
  // takes the lock and each of its requests checks for cancellation first.
  c.DraftService = std::make_unique<ReportingDraftService>(
      wechat::NewDraftService(*c.Converter, *c.WeChatClient), call);
  // Stop and EndWait come from two separate sources of the call, so ending a wait does not cancel
  // the call, and cancelling does not merely end a wait.
  c.Stop = call.stop.get_token();
  c.EndWait = call.endWait.get_token();
}

}  // namespace quillo::mcp
