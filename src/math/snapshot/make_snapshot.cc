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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillo_math_snapshot MATHJAX_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  quillo::math::setV8Flags();
  std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();
  auto blob = quillo::math::makeSnapshot(dir);
  if (!blob) {
    std::fprintf(stderr, "quillo_math_snapshot: %s\n", blob.error().c_str());
    return 1;
  }
  const std::string path = dir + "/" + quillo::math::kSnapshotFile;
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << quillo::math::snapshotFileText(*blob);
    if (!out) {
      std::fprintf(stderr, "quillo_math_snapshot: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "quillo_math_snapshot: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
