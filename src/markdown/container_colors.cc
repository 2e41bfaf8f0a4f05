// The container colours of a theme, with the fallbacks each kind uses.
#include "markdown/containers.h"
#include "theme/theme.h"

namespace quillo::markdown {

ContainerColors containerColors(const theme::Theme& theme) {
  ContainerColors c;
  c.dialogue = theme.Color("primary", "#2563eb");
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
