// Saves a V8 context with MathJax loaded, for the formula module to restore
// instead of running MathJax's bundles on every first formula of a run.
//
//   quillo_math_snapshot MATHJAX_DIR     writes MATHJAX_DIR/quillo.snapshot
#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "math/mathjax_context.h"

namespace {

// Formulas of each kind rendered before saving, so that the snapshot holds
// their compiled code, not only the bundles'.
constexpr char kWarmUp[] =
    "[['x^2 + \\\\frac{a}{b}', false], ['\\\\sum_{k=1}^n k = \\\\frac{n(n+1)}{2}', true],"
    " ['\\\\begin{equation}E = mc^2\\\\end{equation}', true]].forEach(function (f) {"
    "  __quilloRenderFormula(f[0], f[1]); });"
    "MathJax.texReset();";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillo_math_snapshot MATHJAX_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();
  v8::StartupData blob{};
  {
    v8::SnapshotCreator creator;
    v8::Isolate* isolate = creator.GetIsolate();
    {
      v8::HandleScope handles(isolate);
      v8::Local<v8::Context> context = v8::Context::New(isolate);
      v8::Context::Scope contextScope(context);
      std::string failure = quillo::math::loadMathJax(isolate, context, dir);
      v8::Local<v8::Script> warmUp;
      v8::Local<v8::Value> ignored;
      if (failure.empty() &&
          (!v8::Script::Compile(context, v8::String::NewFromUtf8Literal(isolate, kWarmUp))
                .ToLocal(&warmUp) ||
           !warmUp->Run(context).ToLocal(&ignored))) {
        failure = "the warm-up formulas failed";
      }
      if (!failure.empty()) {
        std::fprintf(stderr, "quillo_math_snapshot: %s\n", failure.c_str());
        return 1;
      }
      creator.SetDefaultContext(context);
    }
    blob = creator.CreateBlob(v8::SnapshotCreator::FunctionCodeHandling::kKeep);
  }
  const std::string path = dir + "/" + quillo::math::kSnapshotFile;
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << quillo::math::snapshotKey() << '\n';
    out.write(blob.data, blob.raw_size);
    if (!out) {
      std::fprintf(stderr, "quillo_math_snapshot: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  delete[] blob.data;
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "quillo_math_snapshot: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
