#include "diagram/theme_variables.h"

#include <nlohmann/json.hpp>

namespace quillo::diagram {

std::string themeVariablesJson(const Palette& p) {
  // Keys in a fixed order, since the text is part of every cache key.
  nlohmann::ordered_json v;
  v["darkMode"] = p.dark;
  v["background"] = p.page;
  v["primaryColor"] = p.fill;
  v["secondaryColor"] = p.secondFill;
  v["tertiaryColor"] = p.thirdFill;
  v["primaryBorderColor"] = p.border;
  v["secondaryBorderColor"] = p.border;
  v["tertiaryBorderColor"] = p.border;
  v["clusterBkg"] = p.thirdFill;
  v["clusterBorder"] = p.border;
  v["noteBkgColor"] = p.secondFill;
  v["noteBorderColor"] = p.border;
  v["edgeLabelBackground"] = p.chip;
  v["actorBkg"] = p.fill;
  v["actorBorder"] = p.border;
  v["activationBkgColor"] = p.secondFill;
  v["activationBorderColor"] = p.border;
  v["labelBoxBkgColor"] = p.fill;
  v["labelBoxBorderColor"] = p.border;
  v["sectionBkgColor"] = p.thirdFill;
  v["altSectionBkgColor"] = p.page;
  v["sectionBkgColor2"] = p.secondFill;
  v["taskBkgColor"] = p.fill;
  v["taskBorderColor"] = p.border;
  v["activeTaskBkgColor"] = p.secondFill;
  v["activeTaskBorderColor"] = p.border;
  v["doneTaskBkgColor"] = p.thirdFill;
  v["doneTaskBorderColor"] = p.border;
  v["gridColor"] = p.thirdFill;
  v["pieStrokeColor"] = p.border;
  v["pieOuterStrokeColor"] = p.border;
  v["pieOpacity"] = "1";
  // Every text and line in the one colour the drawing script makes follow
  // the page.
  for (const char* key :
       {"primaryTextColor", "secondaryTextColor", "tertiaryTextColor", "textColor", "titleColor",
        "nodeTextColor", "lineColor", "arrowheadColor", "defaultLinkColor", "actorTextColor",
        "actorLineColor", "signalColor", "signalTextColor", "labelTextColor", "loopTextColor",
        "noteTextColor", "sequenceNumberColor", "taskTextColor", "taskTextOutsideColor",
        "taskTextLightColor", "taskTextDarkColor", "taskTextClickableColor", "pieTitleTextColor",
        "pieSectionTextColor", "pieLegendTextColor", "classText", "transitionColor",
        "transitionLabelColor", "stateLabelColor", "relationColor", "relationLabelColor",
        "errorTextColor"}) {
    v[key] = p.text;
  }
  // Pie slices, mind-map branches and the like cycle through twelve colours.
  for (size_t i = 0; i < 12 && !p.series.empty(); ++i) {
    const std::string& fill = p.series[i % p.series.size()];
    v["pie" + std::to_string(i + 1)] = fill;
    v["cScale" + std::to_string(i)] = fill;
    v["cScaleLabel" + std::to_string(i)] = p.text;
    // A mind map's root and git graphs' branches take the first eight.
    if (i < 8) {
      v["git" + std::to_string(i)] = fill;
      v["gitBranchLabel" + std::to_string(i)] = p.text;
    }
  }
  return v.dump();
}

}  // namespace quillo::diagram
