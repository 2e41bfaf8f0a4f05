// MathJax loaded into a V8 context and saved as a V8 snapshot: shared by the
// engine, which restores the snapshot (or makes one when the file is missing
// or damaged), and by the snapshot maker, which saves it once at build time
// so that a run only restores the result.
#pragma once

#include <v8.h>

#include <expected>
#include <string>
#include <string_view>

namespace quillo::math {

// Sets V8's flags for MathJax; before V8 is initialised, the same for the
// snapshot maker and the engine.
void setV8Flags();

// The global function, set by loadMathJax, that renders one formula:
// (tex, display) → [true, svg] or [false, message].
inline constexpr char kRenderFunction[] = "__quilloRenderFormula";

// Runs MathJax's ES5 bundles from `mathjaxDir` in `context` and defines
// kRenderFunction. Returns an empty text, or what went wrong.
std::string loadMathJax(v8::Isolate* isolate, v8::Local<v8::Context> context,
                        const std::string& mathjaxDir);

// MathJax loaded from `mathjaxDir`, a few formulas drawn so that their code
// is compiled, saved as a V8 startup blob whose default context is ready to
// render. V8 must be initialised. Returns the blob, or what went wrong.
std::expected<std::string, std::string> makeSnapshot(const std::string& mathjaxDir);

// The snapshot file beside the bundles.
inline constexpr char kSnapshotFile[] = "quillo.snapshot";

// The snapshot file's text for `blob`: a line naming what the blob depends
// on and its SHA-256, then the blob.
std::string snapshotFileText(std::string_view blob);

// The blob of the snapshot file `path`, or empty when it is missing, was
// made by another V8 or MathJax, or does not match its checksum: V8 would
// end the process on a damaged blob rather than report it.
std::string readSnapshot(const std::string& path);

}  // namespace quillo::math
