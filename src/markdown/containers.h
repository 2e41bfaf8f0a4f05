// Container blocks: ":::kind" … ":::" in the Markdown source become marked
// block quotes before rendering, which the writer draws as styled sections
// around their rendered Markdown. Six kinds: dialogue, timeline, callout,
// quote, highlight, summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillo::theme {
class Theme;
}

namespace quillo::markdown {

// The colours of one callout kind: its title and bar, and its box.
struct CalloutColors {
  std::string color;
  std::string background;
};

// The theme colours the containers use, looked up once per conversion.
struct ContainerColors {
  std::string text = "#333333";        // the body text of boxes and bubbles
  std::string dialogue = "#2563eb";    // right-hand bubbles
  std::string dialogueText = "white";  // their text, readable on `dialogue`
  std::string bubble = "#f3f4f6";      // left-hand bubbles
  std::string timeline = "#2563eb";    // the dot of each entry
  std::string timelineLine = "#e5e7eb";
  std::string quote = "#2563eb";  // the left border
  std::string quoteBackground = "#f8f9fa";
  std::string highlightTitle = "#c4820e";
  std::string highlightBackground = "#fef7e8";
  std::string highlightBorder = "rgba(196,130,14,0.2)";
  std::string summaryTitle = "#1a6b5a";
  std::string summaryBackground = "#e8f5f0";
  std::string summaryBorder = "rgba(26,107,90,0.15)";
  // Each title colour reads on its box (at least 4.5:1).
  CalloutColors tip = {"#047857", "#ecfdf5"};
  CalloutColors warning = {"#b45309", "#fffbeb"};
  CalloutColors info = {"#2563eb", "#eff6ff"};
  CalloutColors danger = {"#b91c1c", "#fef2f2"};
};

// The colours of `theme`, each with its fallback where the palette lacks it.
ContainerColors containerColors(const theme::Theme& theme);

// Replaces every recognised block, kind after kind in the order dialogue,
// timeline, callout, quote, highlight, summary, by Markdown that the writer
// (html_writer.h) draws as the container: a block quote whose first line is
// a marker comment (containerMarker) naming the kind, holding the block's
// text as it was typed. The content is Markdown like the rest of the
// article: inline and block constructs, raw HTML, notes and references,
// spacing between Chinese and Latin text, all as in the body. Each bubble of
// a dialogue and each entry of a timeline is a block quote of its own; the
// title line of a highlight or summary is the quote's first paragraph. Text
// that matches no block pattern stays as it is. The colours are not used
// here: the writer takes them from WriterOptions::containers.
std::string preprocessContainers(const theme::Theme& theme, std::string_view markdown);
std::string preprocessContainers(const ContainerColors& colors, std::string_view markdown);

std::string processDialogue(const ContainerColors& colors, std::string_view markdown);
std::string processTimeline(const ContainerColors& colors, std::string_view markdown);
// ":::callout WORD": WORD is any run of non-blank characters, Chinese too.
std::string processCallout(const ContainerColors& colors, std::string_view markdown);

// A callout box cut around its body, for callers that put rendered content
// inside: `kind` picks the colours and icon ("tip", "warning", "info",
// "danger"; any other looks like "info") and `title` follows the icon.
struct CalloutFrame {
  std::string opening;
  std::string closing;
};
CalloutFrame calloutFrame(const ContainerColors& colors, std::string_view kind,
                          std::string_view title);
std::string processQuoteBlock(const ContainerColors& colors, std::string_view markdown);
std::string processHighlight(const ContainerColors& colors, std::string_view markdown);
std::string processSummary(const ContainerColors& colors, std::string_view markdown);

// The start of the comment that marks a block quote as a container. It holds
// a control character, which the article's own text never does (the source
// is cleaned of them before containers are expanded), so no quote an author
// writes is taken for one.
inline constexpr std::string_view kContainerMarker = "<!--\x01quillo ";

// What the writer draws around a container's rendered content.
struct ContainerFrame {
  std::string opening;
  std::string closing;
  // The style attribute of a paragraph directly inside: the first one of
  // the content, and each after it.
  std::string firstParagraph;
  std::string paragraph;
  // When not empty, the content's first paragraph is the title, written
  // between these instead of as a paragraph.
  std::string titleOpening;
  std::string titleClosing;
  // A quotation: "\u201C" opens the first paragraph and "\u201D" closes the
  // last, when the content begins and ends with one.
  bool quoteMarks = false;
  // Bold, emphasis, struck and linked text take the box's own text colour
  // (a bubble whose background is the theme's strong colour).
  bool inheritInlineColors = false;
};

// The frame for the marker comment `literal` (an HTML block's text), or
// nothing when it is no container marker.
std::optional<ContainerFrame> containerFrame(const ContainerColors& colors,
                                             std::string_view literal);

// Splits at the first line feed: (first part trimmed, else `defaultTitle`;
// the rest trimmed, empty when there is none).
std::pair<std::string, std::string> splitTitleBody(std::string_view text,
                                                   std::string_view defaultTitle);

}  // namespace quillo::markdown
