// MathJax loaded into a V8 context: shared by the engine, which does it on
// first use when it has no snapshot, and by the snapshot maker, which does it
// once at build time so that a run only restores the result.
#pragma once

#include <v8.h>

#include <string>

namespace quillo::math {

// The global function, set by loadMathJax, that renders one formula:
// (tex, display) → [true, svg] or [false, message].
inline constexpr char kRenderFunction[] = "__quilloRenderFormula";

// Runs MathJax's ES5 bundles from `mathjaxDir` in `context` and defines
// kRenderFunction. Returns an empty text, or what went wrong.
std::string loadMathJax(v8::Isolate* isolate, v8::Local<v8::Context> context,
                        const std::string& mathjaxDir);

// The snapshot file beside the bundles (see mathjax_engine.cc).
inline constexpr char kSnapshotFile[] = "quillo.snapshot";

// What a snapshot depends on: this V8 (its version, and the library file's
// size and time, since a security update keeps the version) and MathJax's
// version. A snapshot made under another key is not used.
std::string snapshotKey();

}  // namespace quillo::math
