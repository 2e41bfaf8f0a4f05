// MathJax 3 on V8 (Debian's libnode): TeX in, self-contained SVG out. The
// bundles' top-level code is most of the start-up time, so the build saves
// the context with MathJax loaded as a V8 snapshot beside the bundles; a run
// restores it, and makes the snapshot itself only when the file is missing,
// damaged or was made with another V8. Each article gets a context of its
// own restored from the snapshot, so that nothing one article defines (a
// macro, an environment, an option) reaches the next.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "math/engine.h"
#include "math/mathjax_context.h"
#include "math/watchdog.h"

namespace quillo::math {
namespace {

// Room given to V8 past the heap limit while it ends the formula that
// reached it; V8 ends the process when a callback gives none.
constexpr size_t kUnwindRoomBytes = size_t{64} << 20;

// What a call into the context holds for its length: the isolate's lock
// (calls may come from several threads, one at a time), its scopes and the
// context itself.
struct InContext {
  InContext(v8::Isolate* isolate, const v8::Global<v8::Context>& global)
      : locker(isolate),
        isolateScope(isolate),
        handles(isolate),
        context(global.Get(isolate)),
        contextScope(context) {}

  v8::Locker locker;
  v8::Isolate::Scope isolateScope;
  v8::HandleScope handles;
  v8::Local<v8::Context> context;
  v8::Context::Scope contextScope;
};

Outcome outcomeOf(Watchdog::Reason reason) {
  switch (reason) {
    case Watchdog::Reason::kTimedOut:
      return Outcome::kTimedOut;
    case Watchdog::Reason::kCancelled:
      return Outcome::kCancelled;
    case Watchdog::Reason::kOutOfMemory:
      return Outcome::kOutOfMemory;
    case Watchdog::Reason::kNone:
      break;
  }
  return Outcome::kDrawn;
}

class MathJaxEngine final : public Engine {
 public:
  std::string start(const std::string& mathjaxDir, size_t heapLimitBytes) override {
    std::lock_guard lock(mu_);
    // V8 is initialised once per process, whatever came of it.
    if (!started_) {
      started_ = true;
      startFailure_ = startOnce(mathjaxDir, heapLimitBytes);
    }
    return startFailure_;
  }

  std::string beginArticle() override {
    std::lock_guard lock(mu_);
    if (isolate_ == nullptr) return "MathJax is not started";
    // A context nothing was drawn in is as restored: a run of one article
    // restores only once.
    if (!used_ && !render_.IsEmpty()) return {};
    return newContext();
  }

  Rendering render(std::string_view tex, bool display, const RenderLimits& limits) override {
    std::lock_guard lock(mu_);
    Rendering out;
    if (render_.IsEmpty()) {
      out.error = "MathJax is not started";
      return out;
    }
    InContext in(isolate_, context_);
    v8::Local<v8::Context> context = in.context;
    used_ = true;
    v8::TryCatch caught(isolate_);
    v8::Local<v8::String> source;
    if (!v8::String::NewFromUtf8(isolate_, tex.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(tex.size()))
             .ToLocal(&source)) {
      out.error = "the formula is too long";
      return out;
    }
    v8::Local<v8::Value> args[] = {source, v8::Boolean::New(isolate_, display)};
    v8::Local<v8::Value> answer;
    v8::Local<v8::Value> ok, text;
    watchdog_->arm(limits.deadline);
    bool answered;
    {
      // A stop requested before the call ends it as it starts.
      std::stop_callback onStop(limits.stop,
                                [this] { watchdog_->stop(Watchdog::Reason::kCancelled); });
      answered =
          render_.Get(isolate_)->Call(context, context->Global(), 2, args).ToLocal(&answer) &&
          answer->IsArray() && answer.As<v8::Array>()->Get(context, 0).ToLocal(&ok) &&
          answer.As<v8::Array>()->Get(context, 1).ToLocal(&text) && text->IsString();
    }
    if (Watchdog::Reason reason = watchdog_->finish(); reason != Watchdog::Reason::kNone) {
      out.outcome = outcomeOf(reason);
      return out;
    }
    if (!answered) {
      v8::String::Utf8Value message(isolate_, caught.Exception());
      out.error = *message != nullptr ? *message : "MathJax gave no answer";
      return out;
    }
    const bool drawn = ok->IsTrue();
    // Measured before it is copied out: a runaway drawing can be very long.
    if (drawn &&
        static_cast<size_t>(text.As<v8::String>()->Utf8Length(isolate_)) > limits.maxSvgBytes) {
      out.outcome = Outcome::kTooLarge;
      return out;
    }
    v8::String::Utf8Value utf8(isolate_, text);
    std::string value =
        *utf8 != nullptr ? std::string(*utf8, static_cast<size_t>(utf8.length())) : std::string();
    out.outcome = drawn ? Outcome::kDrawn : Outcome::kUnreadable;
    (drawn ? out.svg : out.error) = std::move(value);
    return out;
  }

 private:
  std::string startOnce(const std::string& mathjaxDir, size_t heapLimitBytes) {
    setV8Flags();
    platform_ = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform_.get());
    v8::V8::Initialize();
    // V8 reads the blob while the isolate lives.
    snapshot_ = readSnapshot(mathjaxDir + "/" + kSnapshotFile);
    if (snapshot_.empty()) {
      auto made = makeSnapshot(mathjaxDir);
      if (!made) return made.error();
      snapshot_ = std::move(*made);
    }
    blob_ = {snapshot_.data(), static_cast<int>(snapshot_.size())};
    allocator_.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator_.get();
    params.snapshot_blob = &blob_;
    params.constraints.set_max_old_generation_size_in_bytes(heapLimitBytes);
    isolate_ = v8::Isolate::New(params);
    watchdog_ = std::make_unique<Watchdog>(isolate_);
    isolate_->AddNearHeapLimitCallback(&MathJaxEngine::nearHeapLimit, this);
    isolate_->AutomaticallyRestoreInitialHeapLimit();
    return newContext();
  }

  // A context restored from the snapshot replaces the current one; what the
  // old one held is left to the collector. With mu_ held.
  std::string newContext() {
    v8::Locker locker(isolate_);
    v8::Isolate::Scope isolateScope(isolate_);
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = v8::Context::New(isolate_);
    v8::Context::Scope contextScope(context);
    v8::Local<v8::Value> function;
    if (!context->Global()
             ->Get(context, v8::String::NewFromUtf8Literal(isolate_, kRenderFunction))
             .ToLocal(&function) ||
        !function->IsFunction()) {
      return "MathJax did not start";
    }
    if (!context_.IsEmpty()) isolate_->ContextDisposedNotification();
    context_.Reset(isolate_, context);
    render_.Reset(isolate_, function.As<v8::Function>());
    used_ = false;
    return {};
  }

  // V8 calls this on the rendering thread when the heap is nearly full:
  // the formula being drawn ends, and V8 gets room to unwind it (the limit
  // comes back once the heap is collected).
  static size_t nearHeapLimit(void* data, size_t currentLimit, size_t /*initialLimit*/) {
    static_cast<MathJaxEngine*>(data)->watchdog_->stop(Watchdog::Reason::kOutOfMemory);
    return currentLimit + kUnwindRoomBytes;
  }

  std::mutex mu_;
  bool started_ = false;
  std::string startFailure_;
  std::unique_ptr<v8::Platform> platform_;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
  std::string snapshot_;
  v8::StartupData blob_{};
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Function> render_;
  bool used_ = false;  // something was drawn in context_
  std::unique_ptr<Watchdog> watchdog_;
};

}  // namespace
}  // namespace quillo::math

extern "C" __attribute__((visibility("default"))) quillo::math::Engine* quillo_math_engine(
    int interfaceVersion) {
  if (interfaceVersion != quillo::math::kInterfaceVersion) return nullptr;
  // Never destroyed: V8 is not shut down while the program runs, and tearing
  // it down at exit only costs time.
  static auto* engine = new quillo::math::MathJaxEngine();
  return engine;
}
