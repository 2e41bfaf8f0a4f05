// Internal to the conversion subsystem and its tests: the switch of
// ConvertOptions that no caller outside may set.
#pragma once

#include "convert/converter.h"

namespace quillo::convert {

struct ConvertOptionsAccess {
  // Marks the AIGC footer request as the caller's explicit choice.
  static void setAIGCFooterSet(ConvertOptions& options, bool set) { options.aigcFooterSet = set; }
  static bool aigcFooterSet(const ConvertOptions& options) { return options.aigcFooterSet; }
};

}  // namespace quillo::convert
