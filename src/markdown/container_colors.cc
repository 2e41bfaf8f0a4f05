// The container colours of a theme, with the fallbacks each kind uses.
#include <cmath>
#include <string_view>

#include "base/ascii.h"
#include "markdown/containers.h"
#include "theme/theme.h"

namespace quillo::markdown {

namespace {

// The relative luminance of "#rgb" or "#rrggbb", or -1 for anything else.
double luminance(std::string_view color) {
  if (!color.starts_with('#') || (color.size() != 4 && color.size() != 7)) return -1;
  const size_t digits = color.size() == 4 ? 1 : 2;
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (size_t d = 0; d < digits; ++d) {
      char ch = color[1 + i * digits + d];
      int nibble = base::hexDigitValue(ch);
      if (nibble < 0) return -1;
      value = value * 16 + nibble;
    }
    if (digits == 1) value *= 17;
    double v = value / 255.0;
    sum += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// White text, as long as it reaches 4.5:1 on `background`; else black, which
// then does (the two meet at 4.58:1). A colour that is not a hex colour keeps
// white.
std::string textOn(std::string_view background) {
  const double l = luminance(background);
  if (l < 0 || (1.0 + 0.05) / (l + 0.05) >= 4.5) return "white";
  return "#000000";
}

}  // namespace

ContainerColors containerColors(const theme::Theme& theme) {
  ContainerColors c;
  c.dialogue = theme.Color("primary", "#2563eb");
  c.dialogueText = textOn(c.dialogue);
  c.timeline = c.dialogue;
  c.quote = c.dialogue;
  c.highlightTitle = theme.Color("secondary", "#c4820e");
  c.highlightBackground = theme.Color("highlight_bg", "#fef7e8");
  c.highlightBorder = theme.Color("highlight_border", "rgba(196,130,14,0.2)");
  c.summaryTitle = theme.Color("primary", "#1a6b5a");
  c.summaryBackground = theme.Color("summary_bg", "#e8f5f0");
  c.summaryBorder = theme.Color("summary_border", "rgba(26,107,90,0.15)");
  return c;
}

std::string preprocessContainers(const theme::Theme& theme, std::string_view markdown) {
  return preprocessContainers(containerColors(theme), markdown);
}

}  // namespace quillo::markdown
