#include "plugin/modules.h"

#include <unistd.h>

#include "plugin/load.h"

namespace quillo::plugin {

namespace {

// `linked` is the module's function when it is linked into this program
// (a weak symbol, null otherwise).
template <class T>
std::expected<T*, base::Error> open(T* (*linked)(int), const std::string& fileName,
                                    const char* symbol, const std::string& purpose,
                                    int interfaceVersion) {
  T* (*create)(int) = linked;
  if (create == nullptr) {
    auto found = findFunction(fileName, symbol, purpose);
    if (!found) return std::unexpected(found.error());
    create = reinterpret_cast<T* (*)(int)>(*found);
  }
  T* made = create(interfaceVersion);
  if (made == nullptr) {
    return std::unexpected(base::newError("cannot load the " + purpose + " module " + fileName +
                                          ": it belongs to another build of quillo"));
  }
  return made;
}

}  // namespace

std::expected<highlight::Engine*, base::Error> highlightEngine() {
  static const auto loaded =
      open(&quillo_highlight_engine, "quillo-highlight.so", QUILLO_HIGHLIGHT_ENGINE_FUNCTION,
           "syntax highlighting", highlight::kInterfaceVersion);
  return loaded;
}

std::expected<http::Transport*, base::Error> httpTransport() {
  static const auto loaded = open(&quillo_http_transport, "quillo-http.so",
                                  QUILLO_HTTP_TRANSPORT_FUNCTION, "HTTP", http::kInterfaceVersion);
  return loaded;
}

namespace {

std::expected<math::Engine*, base::Error> startMathEngine() {
  auto engine = open(&quillo_math_engine, "quillo-math.so", QUILLO_MATH_ENGINE_FUNCTION, "formula",
                     math::kInterfaceVersion);
  if (!engine) return engine;
  for (const std::string& dir : searchDirs()) {
    std::string mathjax = dir + "/mathjax";
    if (access((mathjax + "/startup.js").c_str(), R_OK) != 0) continue;
    std::string failure = (*engine)->start(mathjax, math::kHeapLimitBytes);
    if (!failure.empty())
      return std::unexpected(base::newError("cannot start MathJax: " + failure));
    return engine;
  }
  return std::unexpected(base::newError(
      "cannot start MathJax: its files are not in a folder \"mathjax\" beside the program "
      "(scripts/fetch-render-assets.sh fetches them)"));
}

}  // namespace

std::expected<math::Engine*, base::Error> mathEngine() {
  static const auto started = startMathEngine();
  return started;
}

}  // namespace quillo::plugin

#if defined(__SANITIZE_ADDRESS__)
// V8, once started, lives until the process ends and keeps what it allocates
// reachable only from its own mapped pages, which the leak checker does not
// read; without this every run with a formula would be reported as leaking.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libnode.so\n"; }
// Standard error carries only what the program says.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
