// The container colours of a theme, with the fallbacks each kind uses.
#include <string_view>

#include "markdown/containers.h"
#include "theme/colors.h"
#include "theme/theme.h"

namespace quillo::markdown {

namespace {

// White text, as long as it reaches 4.5:1 on `background`; else black, which
// then does (the two meet at 4.58:1). A colour that is not a hex colour keeps
// white.
std::string textOn(std::string_view background) {
  auto color = theme::parseColor(background);
  if (!color || theme::contrastRatio(*color, {255, 255, 255}) >= 4.5) return "white";
  return "#000000";
}

CalloutColors calloutColors(const theme::Theme& theme, std::string_view kind,
                            const CalloutColors& fallback) {
  return {theme.Color(kind, fallback.color),
          theme.Color(std::string(kind) + "_bg", fallback.background)};
}

}  // namespace

ContainerColors containerColors(const theme::Theme& theme) {
  const ContainerColors d;
  ContainerColors c;
  c.text = theme.Color("text", d.text);
  c.dialogue = theme.Color("primary", d.dialogue);
  c.dialogueText = textOn(c.dialogue);
  c.bubble = theme.Color("bubble_bg", d.bubble);
  c.timeline = c.dialogue;
  c.timelineLine = theme.Color("timeline_line", d.timelineLine);
  c.quote = c.dialogue;
  c.quoteBackground = theme.Color("quote_bg", d.quoteBackground);
  c.highlightTitle = theme.Color("secondary", "#c4820e");
  c.highlightBackground = theme.Color("highlight_bg", d.highlightBackground);
  c.highlightBorder = theme.Color("highlight_border", d.highlightBorder);
  c.summaryTitle = theme.Color("primary", "#1a6b5a");
  c.summaryBackground = theme.Color("summary_bg", d.summaryBackground);
  c.summaryBorder = theme.Color("summary_border", d.summaryBorder);
  c.tip = calloutColors(theme, "tip", d.tip);
  c.warning = calloutColors(theme, "warning", d.warning);
  c.info = calloutColors(theme, "info", d.info);
  c.danger = calloutColors(theme, "danger", d.danger);
  return c;
}

std::string preprocessContainers(const theme::Theme& theme, std::string_view markdown) {
  return preprocessContainers(containerColors(theme), markdown);
}

}  // namespace quillo::markdown
