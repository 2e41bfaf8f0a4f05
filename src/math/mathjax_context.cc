#include "math/mathjax_context.h"

#include <dlfcn.h>
#include <openssl/evp.h>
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

// The lite DOM writes HTML: the text of <title> (and five other elements)
// raw and some attributes (style, href, …) without escaping, so a tooltip
// or a \style of the article could close its element and add markup of its
// own. What it writes here is SVG, read back as markup: every text and
// every attribute is escaped.
//
// A drawing is a still picture, so what needs script to act is refused by
// name instead of failing inside MathJax (which looks for event handlers the
// lite DOM does not have): \toggle (a click) and \mathtip (a tooltip of
// math). A tooltip of text (\texttip) stays as the SVG's own <title>.
constexpr std::string_view kSetUp = R"JS(
MathJax.startup.getComponents();
MathJax.startup.makeMethods();
(function () {
  var Parser = MathJax.startup.adaptor.parser.constructor;
  Parser.PCDATA = {};
  Parser.CDATA_ATTR = {};
  Parser.prototype.protectAttribute = function (text) {
    return Parser.prototype.protectHTML(String(text)).replace(/"/g, '&quot;');
  };
  var actions = MathJax.startup.output.factory.getNodeClass('maction').actions;
  var tooltip = actions.get('tooltip');
  actions.set('toggle', [function () {
    throw new Error('\\toggle is not supported: a drawing cannot change when clicked');
  }, {}]);
  actions.set('tooltip', [function (node, data) {
    var tip = node.childNodes[1];
    if (tip && !tip.node.isKind('mtext')) {
      throw new Error('\\mathtip is not supported: a drawing\'s tooltip can only be text (\\texttip)');
    }
    tooltip[0](node, data);
  }, tooltip[1]]);
})();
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

// Formulas of each kind drawn before saving, so that the snapshot holds
// their compiled code, not only the bundles'.
constexpr std::string_view kWarmUp = R"JS(
[['x^2 + \\frac{a}{b}', false], ['\\sum_{k=1}^n k = \\frac{n(n+1)}{2}', true],
 ['\\begin{equation}E = mc^2\\end{equation}', true]].forEach(function (f) {
  __quilloRenderFormula(f[0], f[1]);
});
MathJax.texReset();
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

void setV8Flags() {
  // No optimising compiler: its code keeps each article's discarded context
  // alive until a memory-reducing collection (a long-lived `quillo mcp`
  // grew by megabytes a call), and MathJax's short runs never earn back
  // its compile time (a hundred formulas, and a 20 × 20 matrix, take less
  // time without it).
  v8::V8::SetFlagsFromString("--no-opt");
}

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

namespace {

// What a snapshot depends on: this V8 (its version, and the library file's
// size and time, since a security update keeps the version) and MathJax's
// version. A snapshot made under another key is not used.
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

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string snapshotLine(std::string_view blob) {
  return snapshotKey() + "; sha256 " + sha256Hex(blob);
}

}  // namespace

std::expected<std::string, std::string> makeSnapshot(const std::string& mathjaxDir) {
  v8::StartupData blob{};
  {
    v8::SnapshotCreator creator;
    v8::Isolate* isolate = creator.GetIsolate();
    {
      v8::HandleScope handles(isolate);
      v8::Local<v8::Context> context = v8::Context::New(isolate);
      v8::Context::Scope contextScope(context);
      std::string failure = loadMathJax(isolate, context, mathjaxDir);
      if (failure.empty()) failure = run(isolate, context, kWarmUp, "warm-up");
      if (!failure.empty()) return std::unexpected(failure);
      creator.SetDefaultContext(context);
    }
    blob = creator.CreateBlob(v8::SnapshotCreator::FunctionCodeHandling::kKeep);
  }
  if (blob.data == nullptr) return std::unexpected(std::string("V8 saved no snapshot"));
  std::string bytes(blob.data, static_cast<size_t>(blob.raw_size));
  delete[] blob.data;
  return bytes;
}

std::string snapshotFileText(std::string_view blob) {
  std::string text = snapshotLine(blob) + "\n";
  text += blob;
  return text;
}

std::string readSnapshot(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string line;
  if (!std::getline(in, line)) return {};
  std::ostringstream blob;
  blob << in.rdbuf();
  std::string bytes = blob.str();
  if (bytes.empty() || line != snapshotLine(bytes)) return {};
  return bytes;
}

}  // namespace quillo::math
