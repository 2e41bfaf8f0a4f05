#include "mcp/server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "mcp/line_reader.h"
#include "mcp/raw_message.h"
#include "output/codes.h"
#include "output/envelope.h"
#include "output/json.h"
#include "output/writer.h"
#include "schema/json_value.h"

namespace quillo::mcp {
namespace {

using Json = nlohmann::json;

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
// Implementation-defined server errors.
constexpr int kNotInitialized = -32002;
constexpr int kBusy = -32000;

constexpr char kInstructions[] =
    "quillo converts Markdown into WeChat-ready HTML and manages the drafts of a WeChat Official "
    "Account. The usual road: convert_markdown to check the article (its warnings name missing "
    "images and unknown names); create_draft with dry_run to check what would be sent; "
    "create_draft to make the draft; preview_article to see it as a phone shows it; "
    "publish_draft, which makes the article public and cannot be undone, only when the person "
    "asked for it; then publish_draft with the publish_id it answered to follow the "
    "publication until it is finished. Every tool answers with the same data as the quillo "
    "command it names, described by its outputSchema; failures carry the command's error "
    "code, message and details. Paths are relative to the server's working directory and may "
    "begin with ~; a Markdown file's images are found beside it, Markdown text's in base_dir. "
    "Configuration and credentials are quillo's own (quillo config set wechat.app_id …), never "
    "tool arguments; its configuration and cache files are never read or written through a "
    "tool.";

// One message per line: the compact encoding has no line feed in it.
class MessageWriter {
 public:
  explicit MessageWriter(int fd) : fd_(fd) {}

  void send(const output::Value& message) {
    std::string line = output::encodeJSON(message, false);
    line += '\n';
    std::lock_guard lock(mu_);
    // A client that went away is noticed by the reader when the input ends.
    (void)output::writeAll(fd_, line);
  }

 private:
  int fd_;
  std::mutex mu_;
};

output::Value errorResponse(const output::Value& id, int code, const std::string& message,
                            output::Value data = nullptr) {
  output::Record error{{"code", code}, {"message", message}};
  if (!data.isNull()) error.emplace_back("data", std::move(data));
  return output::Record{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
}

output::Value resultResponse(const output::Value& id, output::Value result) {
  return output::Record{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// The envelope's error object: code, message and details when there are any.
output::Value errorObject(const output::AppError& err) {
  output::Value envelope = output::envelopeValue(output::Envelope{false, nullptr, err});
  for (const auto& [key, member] : *envelope.get<output::Record>()) {
    if (key == "error") return member;
  }
  return nullptr;
}

output::Value toolResult(const CommandOutcome& outcome, bool structured) {
  output::Record result;
  if (outcome.data) {
    output::Value text = output::encodeJSON(*outcome.data, false);
    result.emplace_back("content",
                        output::Array{output::Record{{"type", "text"}, {"text", std::move(text)}}});
    if (structured) result.emplace_back("structuredContent", *outcome.data);
    result.emplace_back("isError", false);
    return result;
  }
  output::AppError err = outcome.error
                             ? outcome.error
                             : output::New(output::kInternalError, "the command gave no answer");
  result.emplace_back(
      "content", output::Array{output::Record{
                     {"type", "text"}, {"text", output::encodeJSON(errorObject(err), false)}}});
  result.emplace_back("isError", true);
  return result;
}

// A request ID as JSON-RPC allows it here: a string or an integer.
std::optional<output::Value> requestID(const Json& id) {
  if (id.is_string()) return output::Value(id.get<std::string>());
  if (id.is_number_integer()) return output::Value(id.get<int64_t>());
  return std::nullopt;
}

// Shared with every call's thread, so that a call that never returns
// still refers to a live server after serve() has given up on it.
class Server : public std::enable_shared_from_this<Server> {
 public:
  Server(int out, CommandRunner runner, ServerOptions options)
      : writer_(out), runner_(std::move(runner)), options_(std::move(options)) {}

  void handleLine(const std::string& line) {
    Json message;
    if (std::optional<size_t> errorByte = parse(line, message)) {
      // A string cut inside an emoji leaves half a surrogate pair: the
      // message is still meant, so it is read with U+FFFD in its place.
      size_t mended = 0;
      std::string text = mendLoneSurrogates(line, mended);
      if (mended > 0) errorByte = parse(text, message);
      if (errorByte) {
        // The position only: the text may hold what the client never meant to echo.
        log("refused a message that is not JSON");
        writer_.send(
            errorResponse(idIn(text), kParseError,
                          "parse error: not valid JSON at byte " + std::to_string(*errorByte)));
        return;
      }
      warn("replaced " + std::to_string(mended) +
           " lone UTF-16 surrogate escape(s) with U+FFFD in a message");
    }
    if (message.is_array()) {
      writer_.send(errorResponse(nullptr, kInvalidRequest,
                                 "invalid request: batches are not supported; send one message "
                                 "per line"));
      return;
    }
    if (!message.is_object()) {
      writer_.send(errorResponse(nullptr, kInvalidRequest, "invalid request: not an object"));
      return;
    }
    auto method = message.find("method");
    auto idIt = message.find("id");
    std::optional<output::Value> id;
    if (idIt != message.end()) id = requestID(*idIt);
    if (method == message.end()) {
      // A response: this server sends no requests, so there is nothing to match.
      if (message.contains("result") || message.contains("error")) return;
      writer_.send(errorResponse(id.value_or(nullptr), kInvalidRequest,
                                 "invalid request: \"method\" is missing"));
      return;
    }
    auto rpc = message.find("jsonrpc");
    bool rpcOK = rpc != message.end() && rpc->is_string() && rpc->get<std::string>() == "2.0";
    if (!rpcOK || !method->is_string() || (idIt != message.end() && !id)) {
      writer_.send(errorResponse(id.value_or(nullptr), kInvalidRequest,
                                 "invalid request: needs \"jsonrpc\": \"2.0\", a string method and "
                                 "a string or integer id"));
      return;
    }
    const std::string name = method->get<std::string>();
    static const Json kNoParams = Json::object();
    auto paramsIt = message.find("params");
    const Json& params = paramsIt != message.end() ? *paramsIt : kNoParams;
    if (!id) {
      handleNotification(name, params);
      return;
    }
    handleRequest(*id, name, params);
  }

  // The input ended: the client still reads what it asked for, so the
  // calls it waits for run to their end and answer; a wait among them
  // answers with what it knows instead of keeping the process. Cancelled
  // calls that have not ended after a grace period are blocked where no
  // stop reaches (a lock another process holds, a slow device) and are left
  // behind: their number is returned.
  size_t finish() {
    std::unique_lock lock(mu_);
    for (auto& [key, call] : running_) call->context.endWait.request_stop();
    callEnded_.wait(lock, [this] { return running_.empty(); });
    callEnded_.wait_for(lock, kStopGrace, [this] { return liveThreads_ == 0; });
    std::vector<Worker> workers = std::move(workers_);
    lock.unlock();
    // Joined where they are done: a thread's own clean-up (the TLS
    // library's per-thread state) must be over before the process exits.
    size_t abandoned = 0;
    for (Worker& w : workers) {
      if (w.done->load()) {
        w.thread.join();
      } else {
        w.thread.detach();
        ++abandoned;
      }
    }
    return abandoned;
  }

  void log(std::string_view message) const {
    if (options_.log) options_.log(message);
  }

  void warn(std::string_view message) const {
    if (options_.warn) options_.warn(message);
  }

  // `head`: the message's first bytes, where its id usually is.
  void refuseTooLong(const std::string& head) {
    log("refused a message longer than the limit");
    writer_.send(errorResponse(idIn(head), kInvalidRequest,
                               "invalid request: message longer than " +
                                   std::to_string(options_.maxMessageBytes) + " bytes"));
  }

 private:
  struct Call {
    output::Value id;
    CallContext context;
  };

  // A call's thread, joined once it has said it is done.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Joins the threads of calls that have answered, so that a long session
  // does not gather them; the caller holds mu_.
  void reapFinishedWorkers() {
    std::erase_if(workers_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
  }

  void handleNotification(const std::string& name, const Json& params) {
    if (name != "notifications/cancelled" || !params.is_object()) return;
    auto requestId = params.find("requestId");
    if (requestId == params.end()) return;
    std::optional<output::Value> id = requestID(*requestId);
    if (!id) return;
    std::lock_guard lock(mu_);
    // An unknown or finished request is no error: the answer may be on its way.
    auto it = running_.find(output::encodeJSON(*id, false));
    if (it == running_.end()) return;
    // The call no longer counts as running: the client gave up on it, and a
    // call blocked where no stop reaches must not keep later ones out. Its
    // thread still counts towards maxThreads until it ends.
    it->second->context.stop.request_stop();
    running_.erase(it);
  }

  void handleRequest(const output::Value& id, const std::string& name, const Json& params) {
    // Its answer would be taken for the running call's.
    if (inFlight(id)) {
      writer_.send(errorResponse(id, kInvalidRequest,
                                 "invalid request: id " + output::encodeJSON(id, false) +
                                     " belongs to a tool call still running"));
      return;
    }
    if (name == "ping") {
      writer_.send(resultResponse(id, output::Map{}));
      return;
    }
    if (name == "initialize") {
      initialize(id, params);
      return;
    }
    if (name != "tools/list" && name != "tools/call") {
      writer_.send(errorResponse(id, kMethodNotFound, "method not found: " + name));
      return;
    }
    if (!initialized_) {
      writer_.send(
          errorResponse(id, kNotInitialized, "server not initialized: send initialize first"));
      return;
    }
    if (name == "tools/list") {
      writer_.send(resultResponse(id, toolList(structured())));
      return;
    }
    callTool(id, params);
  }

  void initialize(const output::Value& id, const Json& params) {
    if (!params.is_object() || !params.contains("protocolVersion") ||
        !params["protocolVersion"].is_string()) {
      writer_.send(errorResponse(id, kInvalidParams,
                                 "invalid params: \"protocolVersion\" must be a string",
                                 output::Record{{"argument", "protocolVersion"}}));
      return;
    }
    // The client's version when this server speaks it, else the newest.
    const std::string asked = params["protocolVersion"].get<std::string>();
    version_ = kProtocolVersions[0];
    for (const char* v : kProtocolVersions) {
      if (asked == v) version_ = v;
    }
    initialized_ = true;
    output::Record result{
        {"protocolVersion", version_},
        {"capabilities", output::Record{{"tools", output::Record{{"listChanged", false}}}}},
        {"serverInfo", output::Record{{"name", "quillo"}, {"version", options_.version}}},
        {"instructions", kInstructions},
    };
    writer_.send(resultResponse(id, std::move(result)));
  }

  // structuredContent and outputSchema arrived with 2025-06-18.
  bool structured() const { return version_ >= "2025-06-18"; }
  // Since 2025-11-25 a tool's bad arguments are the tool's failure, which
  // the model sees and can correct, not the protocol's.
  bool argumentsFailAsTool() const { return version_ >= "2025-11-25"; }

  void invalidArguments(const output::Value& id, const ArgumentError& error) {
    if (!argumentsFailAsTool()) {
      invalidParams(id, error.argument, error.message);
      return;
    }
    output::AppError err = output::New(output::kInvalidInput, error.message)
                               .WithDetails(output::Map{{"argument", error.argument}});
    writer_.send(resultResponse(id, toolResult(CommandOutcome{std::nullopt, err}, structured())));
  }

  void invalidParams(const output::Value& id, const std::string& argument,
                     const std::string& message) {
    writer_.send(errorResponse(id, kInvalidParams, "invalid params: " + message,
                               output::Record{{"argument", argument}}));
  }

  void callTool(const output::Value& id, const Json& params) {
    if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
      invalidParams(id, "name", "\"name\" must be a tool name");
      return;
    }
    const std::string tool = params["name"].get<std::string>();
    if (!knownTool(tool)) {
      invalidParams(id, "name", "unknown tool: " + tool);
      return;
    }
    auto command = toolCommand(tool, params.value("arguments", Json()));
    if (!command) {
      invalidArguments(id, command.error());
      return;
    }
    auto call = std::make_shared<Call>();
    call->id = id;
    const std::string key = output::encodeJSON(id, false);
    {
      std::lock_guard lock(mu_);
      if (running_.size() >= options_.maxRunningCalls) {
        writer_.send(errorResponse(id, kBusy,
                                   "server busy: " + std::to_string(options_.maxRunningCalls) +
                                       " tool calls are running; retry when one has answered"));
        return;
      }
      if (liveThreads_ >= options_.maxThreads) {
        writer_.send(
            errorResponse(id, kBusy,
                          "server busy: " + std::to_string(liveThreads_ - running_.size()) +
                              " cancelled tool calls have not stopped yet; retry when they have"));
        return;
      }
      running_[key] = call;
      ++liveThreads_;
    }
    if (auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
      if (auto token = meta->find("progressToken"); token != meta->end()) {
        if (std::optional<output::Value> t = requestID(*token)) {
          call->context.progress = [this, token = *t](double progress, std::optional<double> total,
                                                      const std::string& message) {
            output::Record p{{"progressToken", token}, {"progress", progress}};
            if (total) p.emplace_back("total", *total);
            p.emplace_back("message", message);
            writer_.send(output::Record{{"jsonrpc", "2.0"},
                                        {"method", "notifications/progress"},
                                        {"params", std::move(p)}});
          };
        }
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto work = [self = shared_from_this(), call, key, done, structured = structured(),
                 command = std::move(*command)]() mutable {
      CommandOutcome outcome = self->runGuarded(command, call->context);
      // A cancelled request gets no answer; the client stopped waiting.
      if (!call->context.stop.stop_requested()) {
        self->writer_.send(resultResponse(call->id, toolResult(outcome, structured)));
      }
      self->finished(key, call, *done);
    };
    try {
      std::lock_guard lock(mu_);
      reapFinishedWorkers();
      // Room first: a thread that cannot be kept must never be started.
      workers_.reserve(workers_.size() + 1);
      workers_.push_back(Worker{std::thread(std::move(work)), done});
    } catch (const std::system_error&) {
      finished(key, call, *done);
      writer_.send(errorResponse(id, kBusy, "server busy: no thread for the call; retry later"));
    }
  }

  // A failure no command reports (memory ran out) still answers the call
  // and leaves the server running.
  CommandOutcome runGuarded(const ToolCommand& command, CallContext& context) {
    try {
      return runner_(command, context);
    } catch (const std::exception& e) {
      log(std::string("tool call failed: ") + e.what());
      return CommandOutcome{std::nullopt, output::New(output::kInternalError,
                                                      std::string("tool failed: ") + e.what())};
    }
  }

  // The call under `key` has ended, and its thread with it. When it was
  // cancelled its id may already belong to a newer call. `done` is set
  // under the lock: a thread seen done needs the lock no more, so it can be
  // joined by one who holds it.
  void finished(const std::string& key, const std::shared_ptr<Call>& call,
                std::atomic<bool>& done) {
    std::lock_guard lock(mu_);
    if (auto it = running_.find(key); it != running_.end() && it->second == call) {
      running_.erase(it);
    }
    done.store(true);
    --liveThreads_;
    callEnded_.notify_all();
  }

  bool inFlight(const output::Value& id) {
    std::lock_guard lock(mu_);
    return running_.contains(output::encodeJSON(id, false));
  }

  // Where a message's JSON is broken, or nothing when `message` holds it.
  static std::optional<size_t> parse(const std::string& text, Json& message) {
    try {
      message = Json::parse(text);
      return std::nullopt;
    } catch (const Json::parse_error& e) {
      return e.byte;
    }
  }

  // The id of a message that could not be read whole, so that its refusal
  // reaches the one who waits for it; null when it cannot be told.
  static output::Value idIn(const std::string& text) {
    std::optional<Json> id = readableID(text);
    std::optional<output::Value> value = id ? requestID(*id) : std::nullopt;
    return value.value_or(nullptr);
  }

  // How long cancelled calls get to stop once the input has ended before
  // they are left behind: a conversion step or a request in flight ends
  // within it.
  static constexpr std::chrono::seconds kStopGrace{3};

  MessageWriter writer_;
  const CommandRunner runner_;
  const ServerOptions options_;
  // Set by the reading thread before any call starts; read by calls.
  bool initialized_ = false;
  std::string version_ = kProtocolVersions[0];

  std::mutex mu_;
  // Told whenever a call's thread ends.
  std::condition_variable callEnded_;
  // The calls the client waits for, by the id's JSON text.
  std::map<std::string, std::shared_ptr<Call>> running_;
  // Threads of calls not yet ended, cancelled ones included.
  size_t liveThreads_ = 0;
  std::vector<Worker> workers_;
};

}  // namespace

size_t serve(int in, int out, const CommandRunner& runner, const ServerOptions& options) {
  auto server = std::make_shared<Server>(out, runner, options);
  LineReader reader(in, options.maxMessageBytes);
  std::string line;
  for (;;) {
    LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::kEnd) break;
    if (status == LineReader::Status::kTooLong) {
      server->refuseTooLong(line);
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    server->handleLine(line);
  }
  return server->finish();
}

}  // namespace quillo::mcp
