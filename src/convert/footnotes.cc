#include "convert/footnotes.h"

#include <vector>

#include "base/error.h"
#include "html/selector.h"

namespace quillo::convert {

namespace {

struct Footnote {
  int num;
  std::string text;
  std::string href;
};

constexpr std::string_view kSeparatorStyle =
    "border: none; border-top: 1px solid #e5e5e5; margin: 32px 0 16px";
constexpr std::string_view kHeadingStyle =
    "font-size: 13px; color: #999999; margin-bottom: 8px; font-weight: 700";
constexpr std::string_view kHeadingText = "参考链接";
constexpr std::string_view kReferenceStyle =
    "font-size: 12px; color: #999999; margin: 2px 0; word-break: break-all";

}  // namespace

void convertLinksToFootnotes(html::FragmentDoc& doc, const theme::Theme& theme) {
  const std::string primary = theme.Color("primary", "#2563eb");
  const std::string markerStyle = base::format("color: %s; font-size: 12px", primary.c_str());
  std::vector<Footnote> notes;

  for (html::Node* link : html::find(doc, "a")) {
    const html::Attribute* href = html::findAttr(link, "href");
    if (href == nullptr || href->val.empty() || href->val.starts_with('#')) continue;
    html::Node* parent = link->parent();
    if (parent == nullptr) continue;  // found nodes lie below the root; kept for safety
    Footnote note{static_cast<int>(notes.size()) + 1, html::textContent(link), href->val};

    html::Node* sup = html::newElement(doc, "sup");
    html::Node* marker = html::newStyledElement(doc, "span", markerStyle);
    html::appendChild(marker, html::textNode(doc, base::format("[%d]", note.num)));
    html::appendChild(sup, marker);
    html::insertBefore(parent, html::textNode(doc, note.text), link);
    html::insertBefore(parent, sup, link);
    html::removeChild(parent, link);
    notes.push_back(std::move(note));
  }
  if (notes.empty()) return;

  html::Node* root = html::fragmentRoot(doc);
  html::appendChild(root, html::newStyledElement(doc, "hr", kSeparatorStyle));
  html::Node* heading = html::newStyledElement(doc, "p", kHeadingStyle);
  html::appendChild(heading, html::textNode(doc, kHeadingText));
  html::appendChild(root, heading);
  for (const Footnote& note : notes) {
    html::Node* line = html::newStyledElement(doc, "p", kReferenceStyle);
    // Concatenated rather than formatted: text and target are arbitrary bytes.
    std::string text = "[" + std::to_string(note.num) + "] " + note.text + ": " + note.href;
    html::appendChild(line, html::textNode(doc, text));
    html::appendChild(root, line);
  }
}

std::expected<std::string, base::Error> convertLinksToFootnotes(std::string_view html,
                                                                const theme::Theme& theme) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return std::unexpected(doc.error());
  convertLinksToFootnotes(*doc, theme);
  return html::renderFragment(*doc);
}

}  // namespace quillo::convert
