// The formula engine on its own, started with a small heap so that a
// runaway formula reaches the limit in a moment.
#include "math/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/big_formula.h"

namespace quillo::math {
namespace {

constexpr size_t kSmallHeap = size_t{40} << 20;

Engine& engine() {
  static Engine* started = [] {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::filesystem::path dir = std::string(exe, n > 0 ? static_cast<size_t>(n) : 0);
    Engine* e = quillo_math_engine(kInterfaceVersion);
    std::string failure = e->start((dir.parent_path() / "mathjax").string(), kSmallHeap);
    EXPECT_EQ(failure, "");
    return e;
  }();
  return *started;
}

TEST(MathEngineTest, AFormulaThatFillsTheHeapEndsAloneAndTheEngineGoesOn) {
  Engine& e = engine();
  Rendering plain = e.render("x + 1", false, {});
  ASSERT_TRUE(plain.ok()) << plain.error;
  Rendering huge = e.render(testing::bigArray(300), true, {});
  EXPECT_EQ(huge.outcome, Outcome::kOutOfMemory);
  EXPECT_EQ(e.beginArticle(), "");
  Rendering again = e.render("x + 1", false, {});
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.svg, plain.svg);
}

TEST(MathEngineTest, ACallerThatGaveUpGetsNoDrawing) {
  std::stop_source stop;
  stop.request_stop();
  RenderLimits limits;
  limits.stop = stop.get_token();
  EXPECT_EQ(engine().render("x", false, limits).outcome, Outcome::kCancelled);
  EXPECT_TRUE(engine().render("x", false, {}).ok());
}

TEST(MathEngineTest, AModuleOfAnotherBuildIsRefused) {
  EXPECT_EQ(quillo_math_engine(kInterfaceVersion + 1), nullptr);
}

}  // namespace
}  // namespace quillo::math

#if defined(__SANITIZE_ADDRESS__)
// This program drives the engine directly, without the module loader that
// tells the leak checker about V8: V8 keeps what it allocates until the
// process ends, reachable only from its own pages. Weak, so that a build
// that links the loader in keeps the loader's own.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions();
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libnode.so\n";
}
#endif
