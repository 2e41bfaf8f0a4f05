#include "markdown/containers.h"

#include <re2/re2.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillo::markdown {
namespace {

// Fills a printf-style template whose only conversions are %s and %%. Unlike
// printf it keeps NUL bytes of the article text.
std::string format(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size()) {
      ++i;
      if (tmpl[i] == 's' && arg != args.end()) {
        out += *arg++;
        continue;
      }
    }
    out += tmpl[i];
  }
  return out;
}

struct CalloutKind {
  CalloutColors ContainerColors::*colors;
  const char* icon;
};

const std::map<std::string, CalloutKind, std::less<>>& calloutKinds() {
  static const std::map<std::string, CalloutKind, std::less<>> kinds = {
      {"tip", {&ContainerColors::tip, "\U0001F4A1"}},
      {"warning", {&ContainerColors::warning, "\u26A0\uFE0F"}},
      {"info", {&ContainerColors::info, "\u2139\uFE0F"}},
      {"danger", {&ContainerColors::danger, "\U0001F6A8"}},
  };
  return kinds;
}

// Replaces every non-overlapping match, left to right, by build(groups).
std::string replaceAll(std::string_view text, const RE2& re,
                       const std::function<std::string(const re2::StringPiece*)>& build) {
  const int groups = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> match(static_cast<size_t>(groups) + 1);
  std::string out;
  size_t pos = 0;
  re2::StringPiece input(text.data(), text.size());
  while (pos <= text.size() &&
         re.Match(input, pos, text.size(), RE2::UNANCHORED, match.data(), groups + 1)) {
    size_t start = static_cast<size_t>(match[0].data() - text.data());
    out.append(text.substr(pos, start - pos));
    out += build(match.data() + 1);
    pos = start + match[0].size();
    if (match[0].empty()) {
      if (pos < text.size()) out += text[pos];
      ++pos;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::string_view trim(re2::StringPiece piece) {
  return base::trimSpace(std::string_view(piece.data(), piece.size()));
}

std::vector<std::string_view> nonEmptyTrimmedLines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos <= content.size()) {
    size_t nl = content.find('\n', pos);
    size_t end = nl == std::string_view::npos ? content.size() : nl;
    std::string_view line = base::trimSpace(content.substr(pos, end - pos));
    if (!line.empty()) lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\n';
    out += parts[i];
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string boxWithTitle(std::string_view content, std::string_view defaultTitle,
                         const std::string& background, const std::string& border,
                         const std::string& titleColor) {
  auto [title, body] = splitTitleBody(content, defaultTitle);
  std::string out = format(
      "<section style=\"margin: 24px 0; padding: 20px 24px; background: %s; border: 1px solid "
      "%s; border-radius: 6px; text-align: left;\">",
      {background, border});
  if (!title.empty()) {
    out += format("<p style=\"margin: 0;\"><strong style=\"color: %s;\">%s</strong></p>",
                  {titleColor, title});
  }
  if (!body.empty()) out += format("<p style=\"margin: 8px 0 0 0;\">%s</p>", {body});
  out += "</section>";
  return out;
}

}  // namespace

std::string preprocessContainers(const ContainerColors& colors, std::string_view markdown) {
  std::string text = processDialogue(colors, markdown);
  text = processTimeline(colors, text);
  text = processCallout(colors, text);
  text = processQuoteBlock(colors, text);
  text = processHighlight(colors, text);
  return processSummary(colors, text);
}

std::string processDialogue(const ContainerColors& colors, std::string_view markdown) {
  static const RE2 re("(?s):::dialogue\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    std::vector<std::string> bubbles;
    for (std::string_view line : nonEmptyTrimmedLines(trim(g[0]))) {
      if (line.starts_with("> ")) {
        std::string speech(base::trimSpace(line.substr(2)));
        bubbles.push_back(format(
            "<section style=\"display: flex; justify-content: flex-end; margin-bottom: "
            "12px\"><section style=\"background: %s; color: %s; padding: 10px 14px; text-align: "
            "left; border-radius: 12px 12px 2px 12px; max-width: 80%%; font-size: 15px; line-height: "
            "1.6\">%s</section></section>",
            {colors.dialogue, colors.dialogueText, speech}));
      } else {
        bubbles.push_back(format(
            "<section style=\"display: flex; justify-content: flex-start; margin-bottom: "
            "12px\"><section style=\"background: %s; color: %s; padding: 10px 14px; text-align: "
            "left; border-radius: 12px 12px 12px 2px; max-width: 80%%; font-size: 15px; line-height: "
            "1.6\">%s</section></section>",
            {colors.bubble, colors.text, line}));
      }
    }
    return join(bubbles);
  });
}

std::string processTimeline(const ContainerColors& colors, std::string_view markdown) {
  static const RE2 re("(?s):::timeline\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    const std::vector<std::string_view> lines = nonEmptyTrimmedLines(trim(g[0]));
    std::vector<std::string> entries;
    // The line runs from dot to dot: each entry draws its part above its dot
    // (none for the first) and below it (none for the last), and entries
    // touch, their space being padding inside the text.
    const std::string line = "background: " + colors.timelineLine + "; ";
    for (size_t i = 0; i < lines.size(); ++i) {
      entries.push_back(format(
          "<section style=\"display: flex; text-align: left\"><section style=\"flex-shrink: 0; "
          "width: 12px; display: flex; flex-direction: column; align-items: center\"><section "
          "style=\"width: 2px; height: 8px; %sflex-shrink: 0\"></section><section style=\"width: "
          "10px; height: 10px; border-radius: 50%%; background: %s; flex-shrink: "
          "0\"></section><section style=\"width: 2px; %sflex: 1\"></section></section><section "
          "style=\"flex: 1; padding-left: 12px; padding-bottom: 16px; font-size: 15px; "
          "line-height: 1.7\">%s</section></section>",
          {i > 0 ? line : "", colors.timeline, i + 1 < lines.size() ? line : "", lines[i]}));
    }
    return join(entries);
  });
}

std::string processCallout(const ContainerColors& colors, std::string_view markdown) {
  static const RE2 re("(?s):::callout\\s+(\\S+)\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    std::string type(trim(g[0]));
    CalloutFrame frame = calloutFrame(colors, base::asciiLower(type), upper(type));
    return frame.opening + std::string(trim(g[1])) + frame.closing;
  });
}

CalloutFrame calloutFrame(const ContainerColors& colors, std::string_view kind,
                          std::string_view title) {
  auto it = calloutKinds().find(kind);
  const CalloutKind& style =
      it != calloutKinds().end() ? it->second : calloutKinds().find("info")->second;
  const CalloutColors& own = colors.*style.colors;
  // The box has a colour of its own, so its body brings the theme's text
  // colour rather than whatever surrounds the box.
  return {format("<section style=\"background: %s; border-left: 4px solid %s; padding: 14px 16px; "
                 "border-radius: 4px; margin: 16px 0; font-size: 15px; line-height: 1.7; "
                 "text-align: left; color: %s\"><section style=\"font-weight: 700; color: %s; margin-bottom: 6px\">%s "
                 "%s</section>",
                 {own.background, own.color, colors.text, own.color, style.icon, title}),
          "</section>"};
}

std::string processQuoteBlock(const ContainerColors& colors, std::string_view markdown) {
  static const RE2 re("(?s):::quote\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    std::string content(trim(g[0]));
    // Chinese has no italic of its own (a browser slants it), so only a
    // quotation without it is set in italic.
    const bool cjk = base::containsCjkWide(content);
    return format(
        "<section style=\"margin: 24px 0; padding: 20px 24px; border-left: 4px solid %s; "
        "background: %s; border-radius: 0 8px 8px 0; text-align: left\"><section "
        "style=\"font-size: 18px; line-height: 1.8; color: %s%s\">\u201C%s\u201D</section></section>",
        {colors.quote, colors.quoteBackground, colors.text, cjk ? "" : "; font-style: italic",
         content});
  });
}

std::string processHighlight(const ContainerColors& colors, std::string_view markdown) {
  static const RE2 re("(?s):::highlight\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    return boxWithTitle(trim(g[0]), "", colors.highlightBackground, colors.highlightBorder,
                        colors.highlightTitle);
  });
}

std::string processSummary(const ContainerColors& colors, std::string_view markdown) {
  static const RE2 re("(?s):::summary\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    return boxWithTitle(trim(g[0]), "总结", colors.summaryBackground, colors.summaryBorder,
                        colors.summaryTitle);
  });
}

std::pair<std::string, std::string> splitTitleBody(std::string_view text,
                                                   std::string_view defaultTitle) {
  size_t nl = text.find('\n');
  std::string title(base::trimSpace(text.substr(0, nl)));
  if (title.empty()) title = defaultTitle;
  std::string body;
  if (nl != std::string_view::npos) body = base::trimSpace(text.substr(nl + 1));
  return {title, body};
}

}  // namespace quillo::markdown
