// The interface of the formula module (quillo-math.so), the one part of the
// program that embeds a JavaScript engine (V8) to run MathJax. The formula
// stage opens it on the first article that holds a formula, so that other
// runs never load the engine.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace quillo::math {

// Changes whenever these classes change, so that a module of another build
// is refused instead of called through a different layout.
inline constexpr int kInterfaceVersion = 2;

// The JavaScript heap MathJax may fill. Its own code and data take about
// 30 MB and a long real formula a few MB more, so only a runaway formula
// reaches it; V8 would end the process there, the engine ends the formula.
inline constexpr size_t kHeapLimitBytes = size_t{512} << 20;

// How one drawing ended.
enum class Outcome {
  kDrawn,        // `svg` holds it
  kUnreadable,   // MathJax refused the TeX; `error` holds its message
  kTimedOut,     // the deadline passed first
  kCancelled,    // the caller gave up
  kOutOfMemory,  // it filled the heap limit
  kTooLarge,     // its SVG is longer than allowed
};

// MathJax's answer for one formula.
struct Rendering {
  Outcome outcome = Outcome::kUnreadable;
  std::string svg;    // the <svg> element, as MathJax writes it, when drawn
  std::string error;  // MathJax's message, when unreadable
  bool ok() const { return outcome == Outcome::kDrawn; }
};

// Where a drawing is cut short. The engine stays usable afterwards.
struct RenderLimits {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::stop_token stop;  // a request ends the drawing at once
  size_t maxSvgBytes = static_cast<size_t>(-1);
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Starts MathJax from its ES5 bundles in `mathjaxDir` (core.js,
  // startup.js, …) with a JavaScript heap of at most `heapLimitBytes`.
  // Returns an empty text, or what went wrong. Only the first call starts.
  virtual std::string start(const std::string& mathjaxDir, size_t heapLimitBytes) = 0;
  // Starts a new article with MathJax as shipped: no macro, environment or
  // option an earlier article defined, equation numbers from 1. Returns an
  // empty text, or what went wrong.
  virtual std::string beginArticle() = 0;
  // Renders TeX `tex` as an inline or display formula within `limits`.
  // Safe to call from several threads; calls run one at a time.
  virtual Rendering render(std::string_view tex, bool display, const RenderLimits& limits) = 0;
};

}  // namespace quillo::math

// The module's one export: its engine (owned by the module, living until the
// program ends), or null when `interfaceVersion` is not kInterfaceVersion.
// Declared weak so that a program without the engine linked in still links;
// there its address is null and the module file is opened instead.
#define QUILLO_MATH_ENGINE_FUNCTION "quillo_math_engine"
extern "C" __attribute__((weak)) quillo::math::Engine* quillo_math_engine(int interfaceVersion);
