/*
 * Wraps each ordinary code block in a card `section` that has a title bar of three dots and an
 * optional language label. addCodeWindows reads the block's inline style for its background,
 * colour, margin, radius and border. It moves the margin, radius and border onto the card, copies
 * any dark-mode attributes onto every new part, then puts the card where the block was, with the
 * bar and the block inside it. isCodeWindowBar recognises the bar afterwards by its position and
 * its three empty dot spans.
 */
#include "convert/code_window.h"

#include <string>
#include <string_view>
#include <vector>

#include "css/style_attribute.h"
#include "html/selector.h"

namespace quillo::convert {
namespace {

// The dots of a macOS window: close, minimise, zoom. They keep their colours
// in dark mode, where they read as well.
constexpr std::string_view kDots[] = {"#ff5f56", "#ffbd2e", "#27c93f"};

// Fixed inline styles only; the bar's background is appended per block.
constexpr std::string_view kBarStyle =
    "display: flex; align-items: center; padding: 10px 14px 2px 14px; line-height: 1; "
    "text-align: left";

std::string dotStyle(std::string_view color) {
  return "display: inline-block; flex-shrink: 0; width: 10px; height: 10px; border-radius: 50%; "
         "margin-right: 6px; background: " +
         std::string(color);
}

// `style` without the declarations of `names`.
std::string without(std::string_view style, const std::vector<std::string_view>& names) {
  // Declarations are rebuilt from their own text and joined with "; ", so the ones kept keep their
  // order.
  std::string out;
  for (const css::StyleDeclaration& d : css::styleDeclarations(style)) {
    bool drop = false;
    for (std::string_view name : names) drop = drop || d.name == name;
    if (drop) continue;
    if (!out.empty()) out += "; ";
    out += d.text;
  }
  return out;
}

// The block's dark-mode colours, when the dark mode stage gave it some, on
// a part of its window; `background` replaces the block's own.
void copyDarkMode(const html::Node* from, html::Node* to, std::string_view background = {}) {
  std::string_view bg = html::getAttr(from, "data-darkmode-bgcolor");
  std::string_view color = html::getAttr(from, "data-darkmode-color");
  // A block without either attribute leaves the new part without them too, so the dark view treats
  // the two alike.
  if (bg.empty() && color.empty()) return;
  // When only a background was set, the text colour defaults to #c8c8c8.
  html::setAttr(to, "data-darkmode-color", color.empty() ? std::string_view("#c8c8c8") : color);
  html::setAttr(to, "data-darkmode-bgcolor",
                !background.empty() ? background
                : bg.empty()        ? std::string_view("transparent")
                                    : bg);
}

// Blocks drawn from diagram source and a `pre` nested in another `pre` stay unwrapped; only the
// outermost block gets a window.
bool isPlainCodeBlock(const html::Node* pre) {
  if (html::hasAttr(pre, "data-diagram-source")) return false;
  for (const html::Node* p = pre->parent(); p != nullptr; p = p->parent()) {
    if (p->isElement("pre")) return false;
  }
  return true;
}

}  // namespace

void addCodeWindows(html::FragmentDoc& doc) {
  for (html::Node* pre : html::find(doc, "pre")) {
    // A parent is required, because the card is inserted in the block's place under that parent.
    if (!isPlainCodeBlock(pre) || pre->parent() == nullptr) continue;
    const std::string style(html::getAttr(pre, "style"));
    // `background-color` is preferred, else the `background` shorthand; either value is copied as
    // written.
    const std::string_view background = css::styleValue(style, "background-color").empty()
                                            ? css::styleValue(style, "background")
                                            : css::styleValue(style, "background-color");
    const std::string_view color = css::styleValue(style, "color");
    const std::string_view margin = css::styleValue(style, "margin");
    const std::string_view radius = css::styleValue(style, "border-radius");
    // A frame around the block (midnight's) goes round the whole window.
    const std::string_view border = css::styleValue(style, "border");

    // Without its own margin or radius, the card uses "0 0 20px 0" and 0.
    std::string card = "margin: " + std::string(margin.empty() ? "0 0 20px 0" : margin) +
                       "; border-radius: " + std::string(radius.empty() ? "0" : radius) +
                       "; overflow: hidden; text-align: left";
    if (!background.empty()) card += "; background: " + std::string(background);
    if (!border.empty()) card += "; border: " + std::string(border);
    html::Node* window = html::newStyledElement(doc, "section", card);
    copyDarkMode(pre, window);

    std::string barStyle(kBarStyle);
    if (!background.empty()) barStyle += "; background: " + std::string(background);
    html::Node* bar = html::newStyledElement(doc, "section", barStyle);
    copyDarkMode(pre, bar);
    for (std::string_view dot : kDots) {
      html::Node* span = html::newStyledElement(doc, "span", dotStyle(dot));
      // The dot's own colour is passed as the dark background, so a dot that gets dark-mode
      // attributes keeps its colour in the dark view.
      copyDarkMode(pre, span, dot);
      html::appendChild(bar, span);
    }
    const std::string_view language = html::getAttr(pre, "data-lang");
    if (!language.empty()) {
      std::string labelStyle =
          "margin-left: auto; padding-left: 12px; font-size: 12px; letter-spacing: 0; "
          "font-family: Menlo, Consolas, monospace";
      // The label takes the block's text colour only when the block sets one; otherwise it
      // inherits.
      if (!color.empty()) labelStyle += "; color: " + std::string(color);
      html::Node* label = html::newStyledElement(doc, "span", labelStyle);
      copyDarkMode(pre, label);
      html::appendChild(label, html::textNode(doc, language));
      html::appendChild(bar, label);
    }

    // All margin and border declarations are dropped, so the card alone carries the spacing,
    // rounding and frame. "border: none" is added only when there was a border to move.
    html::setAttr(pre, "style",
                  without(style, {"margin", "margin-top", "margin-right", "margin-bottom",
                                  "margin-left", "border", "border-radius"}) +
                      "; margin: 0; border-radius: 0" + (border.empty() ? "" : "; border: none"));
    html::Node* parent = pre->parent();
    // The card goes in before the block is removed, so it takes the block's place among its
    // siblings.
    html::insertBefore(parent, window, pre);
    html::removeChild(parent, pre);
    html::appendChild(window, bar);
    html::appendChild(window, pre);
  }
}

bool isCodeWindowBar(const html::Node* n) {
  if (!n->isElement("section")) return false;
  const html::Node* next = n->nextSibling();
  if (next == nullptr || !next->isElement("pre") || n->parent() == nullptr ||
      n->parent()->firstChild() != n) {
    return false;
  }
  size_t dots = 0;
  // Stops after three spans, so a language label after the dots is never examined. Any non-span or
  // non-empty child among the first three rejects the bar.
  for (const html::Node* c = n->firstChild(); c != nullptr && dots < 3; c = c->nextSibling()) {
    if (!c->isElement("span") || c->firstChild() != nullptr) return false;
    ++dots;
  }
  return dots == 3;
}

}  // namespace quillo::convert
