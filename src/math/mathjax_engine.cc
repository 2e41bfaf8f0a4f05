// MathJax 3 on V8 (Debian's libnode): TeX in, self-contained SVG out. The
// ES5 bundles are run in one context once; each formula is then one call.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "math/engine.h"

namespace quillo::math {
namespace {

// Every TeX package but `noundefined`, so that an unknown command is an
// error rather than drawn in red; `autoload` and `require` only fetch
// packages, which are all here already. Glyphs as paths in each formula
// (fontCache 'none'), so an SVG needs no <defs> or <use>. An error is
// thrown to the caller instead of being drawn.
constexpr std::string_view kConfiguration = R"JS(
var MathJax = {
  loader: { load: [] },
  startup: { typeset: false },
  tex: {
    packages: { '[-]': ['noundefined', 'autoload', 'require'] },
    tags: 'ams',
    formatError: function (jax, err) { throw err; }
  },
  svg: { fontCache: 'none' }
};
)JS";

// The order the components need: the startup (and its package machinery)
// first, the font last.
constexpr const char* kBundles[] = {"startup.js",          "core.js",
                                    "adaptors/liteDOM.js", "input/tex-full.js",
                                    "output/svg.js",       "output/svg/fonts/tex.js"};

constexpr std::string_view kSetUp = R"JS(
MathJax.startup.getComponents();
MathJax.startup.makeMethods();
(function (tex, display) {
  var adaptor = MathJax.startup.adaptor;
  try {
    var container = MathJax.tex2svg(tex, { display: display });
    return [true, adaptor.outerHTML(adaptor.firstChild(container))];
  } catch (err) {
    return [false, String(err && err.message ? err.message : err)];
  }
})
)JS";

std::string readFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ok = in.good() || in.eof();
  return text.str();
}

class MathJaxEngine final : public Engine {
 public:
  ~MathJaxEngine() override = default;

  std::string start(const std::string& mathjaxDir) override {
    std::lock_guard lock(mu_);
    if (render_.IsEmpty() == false) return {};
    platform_ = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform_.get());
    v8::V8::Initialize();
    allocator_.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator_.get();
    isolate_ = v8::Isolate::New(params);

    v8::Locker locker(isolate_);
    v8::Isolate::Scope isolateScope(isolate_);
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = v8::Context::New(isolate_);
    context_.Reset(isolate_, context);
    v8::Context::Scope contextScope(context);

    std::string failure;
    if (!run(context, std::string(kConfiguration), "configuration", failure)) return failure;
    for (const char* bundle : kBundles) {
      bool ok = false;
      std::string path = mathjaxDir + "/" + bundle;
      std::string code = readFile(path, ok);
      if (!ok || code.empty()) return "cannot read " + path;
      if (!run(context, code, bundle, failure)) return failure;
    }
    v8::Local<v8::Value> function;
    if (!run(context, std::string(kSetUp), "set-up", failure, &function)) return failure;
    if (!function->IsFunction()) return "MathJax did not start";
    render_.Reset(isolate_, function.As<v8::Function>());
    return {};
  }

  Rendering render(std::string_view tex, bool display) override {
    std::lock_guard lock(mu_);
    Rendering out;
    if (render_.IsEmpty()) {
      out.error = "MathJax is not started";
      return out;
    }
    v8::Locker locker(isolate_);
    v8::Isolate::Scope isolateScope(isolate_);
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope contextScope(context);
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
    if (!render_.Get(isolate_)->Call(context, context->Global(), 2, args).ToLocal(&answer) ||
        !answer->IsArray()) {
      out.error = exceptionText(caught);
      return out;
    }
    v8::Local<v8::Array> pair = answer.As<v8::Array>();
    v8::Local<v8::Value> ok, text;
    if (!pair->Get(context, 0).ToLocal(&ok) || !pair->Get(context, 1).ToLocal(&text)) {
      out.error = exceptionText(caught);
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
  bool run(v8::Local<v8::Context> context, const std::string& code, const char* name,
           std::string& failure, v8::Local<v8::Value>* result = nullptr) {
    v8::TryCatch caught(isolate_);
    v8::Local<v8::String> source;
    v8::Local<v8::String> origin;
    if (!v8::String::NewFromUtf8(isolate_, code.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(code.size()))
             .ToLocal(&source) ||
        !v8::String::NewFromUtf8(isolate_, name).ToLocal(&origin)) {
      failure = std::string("cannot load ") + name;
      return false;
    }
    v8::ScriptOrigin scriptOrigin(isolate_, origin);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> value;
    if (!v8::Script::Compile(context, source, &scriptOrigin).ToLocal(&script) ||
        !script->Run(context).ToLocal(&value)) {
      failure = std::string("MathJax failed in ") + name + ": " + exceptionText(caught);
      return false;
    }
    if (result != nullptr) *result = value;
    return true;
  }

  std::string exceptionText(const v8::TryCatch& caught) {
    if (!caught.HasCaught()) return "no answer";
    v8::String::Utf8Value text(isolate_, caught.Exception());
    return *text != nullptr ? std::string(*text) : "an exception without text";
  }

  std::mutex mu_;
  std::unique_ptr<v8::Platform> platform_;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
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
