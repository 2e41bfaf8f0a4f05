/*
 * Rewrites each ":::kind" … ":::" block of the Markdown into a block quote whose first line is a
 * marker comment, and later turns such a marker into the HTML drawn around the quote's rendered
 * content. Each process function runs one regular expression through replaceAll and builds quotes
 * with markedQuote, which writes kContainerMarker, the kind, one space, an argument and "-->".
 * containerFrame parses exactly that form, so the two must change together. preprocessContainers
 * chains the six passes, each reading the previous one's output.
 */
#include "markdown/containers.h"

#include <re2/re2.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "markdown/escape.h"

namespace quillo::markdown {
namespace {

// Fills a printf-style template whose only conversions are %s and %%. Unlike
// printf it keeps NUL bytes of the article text.
std::string format(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // A "%" is consumed together with the character after it. "%s" inserts the next argument, and
    // "%%" falls through to append the second "%", so "80%%" yields "80%". A final lone "%" is
    // kept.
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

// std::less<> lets find take a string_view without building a string. Each kind points at its own
// ContainerColors member, which is read through `colors.*style.colors`.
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
  // `pos <= text.size()` allows one match at the very end. The groups passed to `build` start at
  // capture group 1, so g[0] is the first group, not the whole match.
  while (pos <= text.size() &&
         re.Match(input, pos, text.size(), RE2::UNANCHORED, match.data(), groups + 1)) {
    size_t start = static_cast<size_t>(match[0].data() - text.data());
    out.append(text.substr(pos, start - pos));
    out += build(match.data() + 1);
    pos = start + match[0].size();
    // An empty match would be found again at the same place. Copying one character and stepping
    // past it keeps the loop moving: an empty match at 3 copies text[3] and resumes at 4.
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

std::string upper(std::string_view s) {
  std::string out(s);
  // Only ASCII letters change; bytes of UTF-8 sequences stay as they are, so a Chinese callout
  // word passes through.
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The article's own characters that would end or confuse the marker
// comment, as %XX.
std::string markerArgument(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // '-' is encoded because "-->" would close the comment, and ' ' because containerFrame splits
    // at the first space. '%' is encoded so that decoding gives the text back: "a-b" becomes
    // "a%2Db".
    if (c == '%' || c == '-' || c == '<' || c == '>' || c == ' ') {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string fromMarkerArgument(std::string_view text) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  // Only upper-case hex digits are read, as markerArgument writes them. A "%" not followed by two
  // such digits is copied.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 &&
        digit(text[i + 2]) >= 0) {
      out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A block quote holding `lines` as they were typed, marked as the container
// `kind` with `argument`. Blank lines around it keep it apart from the
// paragraphs before and after.
std::string markedQuote(std::string_view kind, std::string_view argument,
                        const std::vector<std::string_view>& lines) {
  std::string out = "\n> ";
  out += kContainerMarker;
  out += kind;
  out += ' ';
  out += argument;
  out += "-->\n";
  for (std::string_view line : lines) {
    out += '>';
    // An empty line becomes a bare ">". This keeps the quote going across it, so the next line
    // starts a new paragraph inside the same container.
    if (!line.empty()) {
      out += ' ';
      out += line;
    }
    out += '\n';
  }
  out += '\n';
  return out;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  // Lines are neither trimmed nor dropped, so indentation and paragraph breaks survive: "a\n\nb"
  // gives "a", "", "b". Empty text gives no lines rather than one empty line.
  if (text.empty()) return lines;
  size_t pos = 0;
  while (true) {
    size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl == std::string_view::npos ? nl : nl - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// A highlight or summary: the title line as a paragraph of its own, then
// the body.
std::string boxWithTitle(std::string_view kind, std::string_view content,
                         std::string_view defaultTitle) {
  // For the summary content "Plan\nstep one", the lines become "Plan", "" and "step one", with
  // argument "title". Content without a line feed yields only the title. An empty highlight has an
  // empty default title, so it gets "plain" and no lines.
  auto [title, body] = splitTitleBody(content, defaultTitle);
  std::vector<std::string_view> lines;
  if (!title.empty()) lines.push_back(title);
  if (!title.empty() && !body.empty()) lines.push_back("");
  for (std::string_view line : linesOf(body)) lines.push_back(line);
  return markedQuote(kind, title.empty() ? "plain" : "title", lines);
}

// Paragraphs inside most containers take colour, size and line height from the section around
// them.
constexpr std::string_view kInheritedText =
    "color: inherit; font-size: inherit; line-height: inherit";

}  // namespace

std::string preprocessContainers(const ContainerColors& colors, std::string_view markdown) {
  std::string text = processDialogue(colors, markdown);
  text = processTimeline(colors, text);
  text = processCallout(colors, text);
  text = processQuoteBlock(colors, text);
  text = processHighlight(colors, text);
  return processSummary(colors, text);
}

std::string processDialogue(const ContainerColors&, std::string_view markdown) {
  // (?s) lets "." cross line feeds, and "*?" stops at the first line feed followed by ":::". A
  // block therefore ends there even when that line goes on, as in ":::quote".
  static const RE2 re("(?s):::dialogue\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    std::string out;
    for (std::string_view line : nonEmptyTrimmedLines(trim(g[0]))) {
      // Trimmed lines beginning "> " are replies, drawn on the right with the prefix removed: ">
      // ok" becomes "ok".
      const bool reply = line.starts_with("> ");
      if (reply) line = base::trimSpace(line.substr(2));
      // A left-hand line that starts with ">" but no blank shows it, as a
      // quotation mark rather than a quote inside the bubble.
      const std::string escaped =
          !reply && line.starts_with('>') ? "\\" + std::string(line) : std::string(line);
      out += markedQuote("bubble", reply ? "right" : "left", {escaped});
    }
    return out;
  });
}

std::string processTimeline(const ContainerColors&, std::string_view markdown) {
  static const RE2 re("(?s):::timeline\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    const std::vector<std::string_view> lines = nonEmptyTrimmedLines(trim(g[0]));
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The first flag is '1' when an entry comes before, the second when one comes after. Three
      // entries get "01", "11" and "10", and a lone entry gets "00".
      std::string argument = {i > 0 ? '1' : '0', i + 1 < lines.size() ? '1' : '0'};
      out += markedQuote("timeline", argument, {lines[i]});
    }
    return out;
  });
}

std::string processCallout(const ContainerColors&, std::string_view markdown) {
  static const RE2 re("(?s):::callout\\s+(\\S+)\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    // The word is percent-encoded because it may hold "-" or ">". The body keeps its inner lines
    // and indentation.
    return markedQuote("callout", markerArgument(trim(g[0])), linesOf(trim(g[1])));
  });
}

CalloutFrame calloutFrame(const ContainerColors& colors, std::string_view kind,
                          std::string_view title) {
  // An unknown kind takes the info entry, which the map always holds.
  auto it = calloutKinds().find(kind);
  const CalloutKind& style =
      it != calloutKinds().end() ? it->second : calloutKinds().find("info")->second;
  // The icon and `title` are inserted as given; containerFrame escapes the title before calling.
  const CalloutColors& own = colors.*style.colors;
  // The box has a colour of its own, so its body brings the theme's text
  // colour rather than whatever surrounds the box.
  return {format("<section style=\"background: %s; border-left: 4px solid %s; padding: 14px 16px; "
                 "border-radius: 4px; margin: 16px 0; font-size: 15px; line-height: 1.7; "
                 "text-align: left; color: %s\"><section style=\"font-weight: 700; color: %s; "
                 "margin-bottom: 6px\">%s "
                 "%s</section>",
                 {own.background, own.color, colors.text, own.color, style.icon, title}),
          "</section>"};
}

std::string processQuoteBlock(const ContainerColors&, std::string_view markdown) {
  static const RE2 re("(?s):::quote\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    std::string_view content = trim(g[0]);
    // Chinese has no italic of its own (a browser slants it), so only a
    // quotation without it is set in italic.
    return markedQuote("quote", base::containsCjkWide(content) ? "plain" : "italic",
                       linesOf(content));
  });
}

std::string processHighlight(const ContainerColors&, std::string_view markdown) {
  static const RE2 re("(?s):::highlight\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    return boxWithTitle("highlight", trim(g[0]), "");
  });
}

std::string processSummary(const ContainerColors&, std::string_view markdown) {
  static const RE2 re("(?s):::summary\n(.*?)\n:::");
  return replaceAll(markdown, re, [&](const re2::StringPiece* g) {
    return boxWithTitle("summary", trim(g[0]), "总结");
  });
}

std::optional<ContainerFrame> containerFrame(const ContainerColors& colors,
                                             std::string_view literal) {
  // The literal must read marker, kind, space, argument, "-->", as markedQuote writes it. Any
  // other form, or an unknown kind, gives nullopt.
  if (!literal.starts_with(kContainerMarker)) return std::nullopt;
  literal.remove_prefix(kContainerMarker.size());
  const size_t end = literal.find("-->");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view words = literal.substr(0, end);
  const size_t space = words.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view kind = words.substr(0, space);
  const std::string_view argument = words.substr(space + 1);

  ContainerFrame frame;
  frame.firstParagraph = "margin: 0; " + std::string(kInheritedText);
  frame.paragraph = "margin: 8px 0 0 0; " + std::string(kInheritedText);
  if (kind == "callout") {
    // For ":::callout Tip", the argument decodes to "Tip". The title shown is "TIP", escaped, and
    // "tip" picks the colours and icon. An unknown word keeps its own title with info's look.
    const std::string type = fromMarkerArgument(argument);
    std::string title;
    escapeHtml(title, upper(type));
    CalloutFrame box = calloutFrame(colors, base::asciiLower(type), title);
    frame.opening = std::move(box.opening);
    frame.closing = std::move(box.closing);
  } else if (kind == "bubble") {
    const bool right = argument == "right";
    frame.opening = format(
        "<section style=\"display: flex; justify-content: %s; margin-bottom: 12px\"><section "
        "style=\"background: %s; color: %s; padding: 10px 14px; text-align: left; border-radius: "
        "%s; max-width: 80%%; font-size: 15px; line-height: 1.6\">",
        {right ? "flex-end" : "flex-start", right ? colors.dialogue : colors.bubble,
         right ? colors.dialogueText : colors.text,
         right ? "12px 12px 2px 12px" : "12px 12px 12px 2px"});
    frame.closing = "</section></section>";
    // Right-hand bubbles sit on `dialogue` with dialogueText, so the inline text inside them
    // follows that colour.
    frame.inheritInlineColors = right;
  } else if (kind == "timeline") {
    // The line runs from dot to dot: each entry draws its part above its dot
    // (none for the first) and below it (none for the last), and entries
    // touch, their space being padding inside the text.
    const std::string line = "background: " + colors.timelineLine + "; ";
    const bool above = argument.starts_with('1');
    const bool below = argument.size() > 1 && argument[1] == '1';
    frame.opening = format(
        "<section style=\"display: flex; text-align: left\"><section style=\"flex-shrink: 0; "
        "width: 12px; display: flex; flex-direction: column; align-items: center\"><section "
        "style=\"width: 2px; height: 8px; %sflex-shrink: 0\"></section><section style=\"width: "
        "10px; height: 10px; border-radius: 50%%; background: %s; flex-shrink: "
        "0\"></section><section style=\"width: 2px; %sflex: 1\"></section></section><section "
        "style=\"flex: 1; padding-left: 12px; padding-bottom: 16px; font-size: 15px; "
        "line-height: 1.7\">",
        {above ? line : "", colors.timeline, below ? line : ""});
    frame.closing = "</section></section>";
  } else if (kind == "quote") {
    frame.opening = format(
        "<section style=\"margin: 24px 0; padding: 20px 24px; border-left: 4px solid %s; "
        "background: %s; border-radius: 0 8px 8px 0; text-align: left\"><section "
        "style=\"font-size: 18px; line-height: 1.8; color: %s%s\">",
        {colors.quote, colors.quoteBackground, colors.text,
         argument == "italic" ? "; font-style: italic" : ""});
    frame.closing = "</section></section>";
    frame.quoteMarks = true;
  } else if (kind == "highlight" || kind == "summary") {
    const bool highlight = kind == "highlight";
    frame.opening = format(
        "<section style=\"margin: 24px 0; padding: 20px 24px; background: %s; border: 1px solid "
        "%s; border-radius: 6px; text-align: left;\">",
        {highlight ? colors.highlightBackground : colors.summaryBackground,
         highlight ? colors.highlightBorder : colors.summaryBorder});
    frame.closing = "</section>";
    frame.firstParagraph = "margin: 0;";
    frame.paragraph = "margin: 8px 0 0 0;";
    if (argument == "title") {
      frame.titleOpening = format("<p style=\"margin: 0;\"><strong style=\"color: %s;\">",
                                  {highlight ? colors.highlightTitle : colors.summaryTitle});
      frame.titleClosing = "</strong></p>";
    }
  } else {
    return std::nullopt;
  }
  return frame;
}

std::pair<std::string, std::string> splitTitleBody(std::string_view text,
                                                   std::string_view defaultTitle) {
  // With no line feed, substr(0, npos) takes the whole text as the title and the body stays empty.
  // "T\n\n body " gives ("T", "body").
  size_t nl = text.find('\n');
  std::string title(base::trimSpace(text.substr(0, nl)));
  if (title.empty()) title = defaultTitle;
  std::string body;
  if (nl != std::string_view::npos) body = base::trimSpace(text.substr(nl + 1));
  return {title, body};
}

}  // namespace quillo::markdown
