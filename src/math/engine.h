// The interface of the formula module (quillo-math.so), the one part of the
// program that embeds a JavaScript engine (V8) to run MathJax. The formula
// stage opens it on the first article that holds a formula, so that other
// runs never load the engine.
#pragma once

#include <string>
#include <string_view>

namespace quillo::math {

// Changes whenever these classes change, so that a module of another build
// is refused instead of called through a different layout.
inline constexpr int kInterfaceVersion = 1;

// MathJax's answer for one formula: its SVG, or why it cannot be read.
struct Rendering {
  bool ok = false;
  std::string svg;    // the <svg> element, as MathJax writes it
  std::string error;  // MathJax's message, when not ok
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Starts MathJax from its ES5 bundles in `mathjaxDir` (core.js,
  // startup.js, …). Returns an empty text, or what went wrong.
  virtual std::string start(const std::string& mathjaxDir) = 0;
  // Starts equation numbers and labels again, for a new article.
  virtual void beginArticle() = 0;
  // Renders TeX `tex` as an inline or display formula. Safe to call from
  // several threads; calls run one at a time.
  virtual Rendering render(std::string_view tex, bool display) = 0;
};

}  // namespace quillo::math

// The module's one export: its engine (owned by the module, living until the
// program ends), or null when `interfaceVersion` is not kInterfaceVersion.
// Declared weak so that a program without the engine linked in still links;
// there its address is null and the module file is opened instead.
#define QUILLO_MATH_ENGINE_FUNCTION "quillo_math_engine"
extern "C" __attribute__((weak)) quillo::math::Engine* quillo_math_engine(int interfaceVersion);
