// A diagram's colours: the few colours of an article's theme that a drawing
// takes, and the drawing library's theme variables made from them.
#pragma once

#include <string>
#include <vector>

namespace quillo::diagram {

// What a diagram is drawn in. Every text and line takes `text`, which the
// drawing script turns into the text colour in effect (currentColor), so
// that labels follow the page into dark mode; pale fills become see-through
// tints of their hue for the same reason. Colours are "#rrggbb".
struct Palette {
  std::string text = "#333333";
  std::string page = "#ffffff";         // the page the diagram stands on
  std::string border = "#2563eb";       // node and box outlines: the theme's primary
  std::string fill = "#e9f0fd";         // node boxes: a pale tint of the primary
  std::string secondFill = "#e9f0fd";   // second-kind boxes (activations, sections)
  std::string thirdFill = "#f4f6f8";    // clusters and alternating rows
  std::string chip = "#2563eb";         // edge-label chips, solid in both modes
  std::vector<std::string> series;      // pie slices, mind-map branches: distinct pale tints
  bool dark = false;                    // the page is dark
};

// The drawing library's `themeVariables` for the `base` theme as a JSON
// object: every colour a diagram kind draws named from `palette`, so that
// no default grey or purple is left.
std::string themeVariablesJson(const Palette& palette);

}  // namespace quillo::diagram
