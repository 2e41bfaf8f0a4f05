// Internal to the conversion subsystem and its tests: the switches of
// ConvertOptions that no caller outside may set.
#pragma once

#include <random>

#include "convert/converter.h"

namespace quillo::convert {

struct ConvertOptionsAccess {
  // Marks the AIGC footer request as the caller's explicit choice.
  static void setAIGCFooterSet(ConvertOptions& options, bool set) { options.aigcFooterSet = set; }
  static bool aigcFooterSet(const ConvertOptions& options) { return options.aigcFooterSet; }

  // Runs the conversion stage by stage, parsing and writing around every
  // stage: the reference the shared-tree run must equal.
  static void setStageByStage(ConvertOptions& options, bool on) { options.stageByStage = on; }
  static bool stageByStage(const ConvertOptions& options) { return options.stageByStage; }

  // Draws the style variation from `random` instead of the process-wide
  // generator, so that two runs can be compared.
  static void setRandom(ConvertOptions& options, std::mt19937_64* random) {
    options.random = random;
  }
  static std::mt19937_64* random(const ConvertOptions& options) { return options.random; }
};

}  // namespace quillo::convert
