// Internal to the conversion subsystem and its tests: marks the AIGC footer
// request of ConvertOptions as the caller's explicit choice.
#pragma once

#include "convert/converter.h"

namespace quillo::convert {

struct ConvertOptionsAccess {
  static void setAIGCFooterSet(ConvertOptions& options, bool set) { options.aigcFooterSet = set; }
  static bool aigcFooterSet(const ConvertOptions& options) { return options.aigcFooterSet; }
};

}  // namespace quillo::convert
