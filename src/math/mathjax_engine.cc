// MathJax 3 on V8 (Debian's libnode): TeX in, self-contained SVG out. The
// bundles' top-level code is most of the start-up time, so the build saves
// the context with MathJax loaded as a V8 snapshot beside the bundles; a run
// restores it, and loads the bundles itself only when the snapshot is missing
// or was made with another V8.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "math/engine.h"
#include "math/mathjax_context.h"

namespace quillo::math {
namespace {

// The snapshot file: snapshotKey() and a line feed, then V8's blob.
std::string readSnapshot(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string key;
  if (!std::getline(in, key) || key != snapshotKey()) return {};
  std::ostringstream blob;
  blob << in.rdbuf();
  return blob.str();
}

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

class MathJaxEngine final : public Engine {
 public:
  std::string start(const std::string& mathjaxDir) override {
    std::lock_guard lock(mu_);
    if (!render_.IsEmpty()) return {};
    platform_ = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform_.get());
    v8::V8::Initialize();
    allocator_.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator_.get();
    // V8 reads the blob while the isolate lives.
    snapshot_ = readSnapshot(mathjaxDir + "/" + kSnapshotFile);
    if (!snapshot_.empty()) {
      blob_ = {snapshot_.data(), static_cast<int>(snapshot_.size())};
      params.snapshot_blob = &blob_;
    }
    isolate_ = v8::Isolate::New(params);

    v8::Locker locker(isolate_);
    v8::Isolate::Scope isolateScope(isolate_);
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = v8::Context::New(isolate_);
    context_.Reset(isolate_, context);
    v8::Context::Scope contextScope(context);
    if (snapshot_.empty()) {
      if (std::string failure = loadMathJax(isolate_, context, mathjaxDir); !failure.empty()) {
        return failure;
      }
    }
    v8::Local<v8::Value> function;
    if (!context->Global()
             ->Get(context, v8::String::NewFromUtf8Literal(isolate_, kRenderFunction))
             .ToLocal(&function) ||
        !function->IsFunction()) {
      return "MathJax did not start";
    }
    render_.Reset(isolate_, function.As<v8::Function>());
    return {};
  }

  void beginArticle() override {
    std::lock_guard lock(mu_);
    if (render_.IsEmpty()) return;
    InContext in(isolate_, context_);
    v8::TryCatch caught(isolate_);
    // Equation numbers and labels start again with each article; should the
    // reset fail, the numbering only goes on from the last article.
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> ignored;
    bool reset = v8::Script::Compile(in.context,
                                     v8::String::NewFromUtf8Literal(isolate_, "MathJax.texReset()"))
                     .ToLocal(&script) &&
                 script->Run(in.context).ToLocal(&ignored);
    (void)reset;
  }

  Rendering render(std::string_view tex, bool display) override {
    std::lock_guard lock(mu_);
    Rendering out;
    if (render_.IsEmpty()) {
      out.error = "MathJax is not started";
      return out;
    }
    InContext in(isolate_, context_);
    v8::Local<v8::Context> context = in.context;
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
    if (!render_.Get(isolate_)->Call(context, context->Global(), 2, args).ToLocal(&answer) ||
        !answer->IsArray() || !answer.As<v8::Array>()->Get(context, 0).ToLocal(&ok) ||
        !answer.As<v8::Array>()->Get(context, 1).ToLocal(&text)) {
      v8::String::Utf8Value message(isolate_, caught.Exception());
      out.error = *message != nullptr ? *message : "MathJax gave no answer";
      return out;
    }
    v8::String::Utf8Value utf8(isolate_, text);
    std::string value =
        *utf8 != nullptr ? std::string(*utf8, static_cast<size_t>(utf8.length())) : std::string();
    out.ok = ok->IsTrue();
    (out.ok ? out.svg : out.error) = std::move(value);
    return out;
  }

 private:
  std::mutex mu_;
  std::unique_ptr<v8::Platform> platform_;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
  std::string snapshot_;
  v8::StartupData blob_{};
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Function> render_;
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
