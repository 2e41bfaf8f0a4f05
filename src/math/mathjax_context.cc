#include "math/mathjax_context.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string_view>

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
globalThis.__quilloRenderFormula = function (tex, display) {
  var adaptor = MathJax.startup.adaptor;
  try {
    var container = MathJax.tex2svg(tex, { display: display });
    return [true, adaptor.outerHTML(adaptor.firstChild(container))];
  } catch (err) {
    return [false, String(err && err.message ? err.message : err)];
  }
};
)JS";

constexpr std::string_view kMathJaxVersion = "mathjax-full 3.2.2";

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return !text.empty();
}

std::string exceptionText(v8::Isolate* isolate, const v8::TryCatch& caught) {
  if (!caught.HasCaught()) return "no answer";
  v8::String::Utf8Value text(isolate, caught.Exception());
  return *text != nullptr ? std::string(*text) : "an exception without text";
}

std::string run(v8::Isolate* isolate, v8::Local<v8::Context> context, std::string_view code,
                const char* name) {
  v8::TryCatch caught(isolate);
  v8::Local<v8::String> source;
  v8::Local<v8::String> origin;
  if (!v8::String::NewFromUtf8(isolate, code.data(), v8::NewStringType::kNormal,
                               static_cast<int>(code.size()))
           .ToLocal(&source) ||
      !v8::String::NewFromUtf8(isolate, name).ToLocal(&origin)) {
    return std::string("cannot load ") + name;
  }
  v8::ScriptOrigin scriptOrigin(isolate, origin);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> value;
  if (!v8::Script::Compile(context, source, &scriptOrigin).ToLocal(&script) ||
      !script->Run(context).ToLocal(&value)) {
    return std::string("MathJax failed in ") + name + ": " + exceptionText(isolate, caught);
  }
  return {};
}

}  // namespace

std::string loadMathJax(v8::Isolate* isolate, v8::Local<v8::Context> context,
                        const std::string& mathjaxDir) {
  if (std::string failure = run(isolate, context, kConfiguration, "configuration");
      !failure.empty()) {
    return failure;
  }
  for (const char* bundle : kBundles) {
    std::string path = mathjaxDir + "/" + bundle;
    std::string code;
    if (!readFile(path, code)) return "cannot read " + path;
    if (std::string failure = run(isolate, context, code, bundle); !failure.empty()) {
      return failure;
    }
  }
  return run(isolate, context, kSetUp, "set-up");
}

std::string snapshotKey() {
  std::string key = std::string("V8 ") + v8::V8::GetVersion() + "; " + std::string(kMathJaxVersion);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&v8::V8::GetVersion), &info) != 0 &&
      info.dli_fname != nullptr) {
    struct stat st {};
    if (stat(info.dli_fname, &st) == 0) {
      key += "; " + std::to_string(st.st_size) + " bytes, " + std::to_string(st.st_mtime);
    }
  }
  return key;
}

}  // namespace quillo::math
