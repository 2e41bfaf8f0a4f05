// The program's modules, each opened once per run on first use: the
// engine linked into this program when there is one, else the module file's.
#pragma once

#include <expected>

#include "base/error.h"
#include "highlight/engine.h"
#include "http/transport.h"
#include "math/engine.h"

namespace quillo::plugin {

std::expected<highlight::Engine*, base::Error> highlightEngine();
std::expected<http::Transport*, base::Error> httpTransport();
// Started: MathJax loaded from the `mathjax` folder beside the modules.
std::expected<math::Engine*, base::Error> mathEngine();

}  // namespace quillo::plugin
