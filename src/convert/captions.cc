/*
 * Adds a centered caption section after each image that stands alone and has a title, or else a
 * meaningful alt. captionAnchor decides where the caption goes and captionText decides its words.
 * isImageCaption checks a section against the lone image before it through the same captionText,
 * so adding and recognising captions agree. Images listed in pictures get no caption.
 */
#include "convert/captions.h"

#include <re2/re2.h>

#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "html/selector.h"

namespace quillo::convert {

namespace {

bool isBlankText(const html::Node* n) { return n->isText() && base::trimSpace(n->data).empty(); }

// The paragraph the image stands alone in, the image itself at the top
// level, or nullptr for an image among text.
html::Node* captionAnchor(html::Node* img, const html::Node* root) {
  html::Node* parent = img->parent();
  if (parent == root) return img;
  // An image inside anything but a paragraph gets no caption, and so does one in a paragraph with
  // other non-blank content.
  if (parent == nullptr || !parent->isElement("p")) return nullptr;
  for (const html::Node* c = parent->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c != img && !isBlankText(c)) return nullptr;
  }
  return parent;
}

// The text the image's caption holds, whether or not it got one.
std::string_view captionText(const html::Node* img) {
  std::string_view text = base::trimSpace(html::getAttr(img, "title"));
  if (!text.empty()) return text;
  text = base::trimSpace(html::getAttr(img, "alt"));
  return isFileNameOnly(text) ? std::string_view() : text;
}

// The image standing alone in `n` (a `p`), or `n` itself when it is an image.
const html::Node* loneImage(const html::Node* n) {
  if (n->isElement("img")) return n;
  if (!n->isElement("p")) return nullptr;
  const html::Node* img = nullptr;
  for (const html::Node* c = n->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (isBlankText(c)) continue;
    // A second image, or any non-blank child that is not an image, rules the paragraph out; a
    // paragraph holding only blanks gives null.
    if (img != nullptr || !c->isElement("img")) return nullptr;
    img = c;
  }
  return img;
}

}  // namespace

bool isImageCaption(const html::Node* n) {
  const html::Node* before = n->prevSibling();
  const html::Node* img = before != nullptr ? loneImage(before) : nullptr;
  if (!n->isElement("section") || img == nullptr) return false;
  const html::Node* text = n->firstChild();
  // The section must hold exactly one text node equal to the image's caption text; any other
  // content means it is not counted as a caption.
  return text != nullptr && text->isText() && text->nextSibling() == nullptr &&
         text->data == captionText(img);
}

bool isFileNameOnly(std::string_view alt) {
  // The trimmed alt must be one name, with no whitespace or slashes, ending in a common image
  // extension in any case, like "photo.JPG". An empty alt counts too.
  static const RE2 re(R"((?i)[^\s/\\]+\.(png|jpe?g|gif|webp|svg|bmp|avif|heic|tiff?))");
  alt = base::trimSpace(alt);
  return alt.empty() || RE2::FullMatch(alt, re);
}

void addImageCaptions(html::FragmentDoc& doc, const theme::Theme& theme,
                      std::span<html::Node* const> pictures) {
  const std::string style = "text-align: center; font-size: 13px; line-height: 1.6; color: " +
                            theme.Color("text_light", "#666666") +
                            "; margin: -12px 0 20px 0; letter-spacing: 0";
  html::Node* root = html::fragmentRoot(doc);
  for (html::Node* img : html::find(doc, "img")) {
    if (std::find(pictures.begin(), pictures.end(), img) != pictures.end()) continue;
    std::string_view text = captionText(img);
    if (text.empty()) continue;
    html::Node* anchor = captionAnchor(img, root);
    if (anchor == nullptr) continue;
    html::Node* caption = html::newStyledElement(doc, "section", style);
    html::appendChild(caption, html::textNode(doc, text));
    // Inserting right after the anchor lets isImageCaption find the image as the section's
    // previous sibling.
    html::insertBefore(anchor->parent(), caption, anchor->nextSibling());
  }
}

}  // namespace quillo::convert
