#include "convert/pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"
#include "css/style_attribute.h"

namespace quillo::convert {
namespace {

using html::Node;

// MathJax sizes a formula in ex of the text around it. A picture has to be
// given a size of its own, so one ex is taken as half the font size: what
// browsers use when a font does not say its x-height, and close to the
// x-height of the sans-serif faces articles are set in.
constexpr double kExPerEm = 0.5;

// How far a formula picture's halo reaches beyond its glyphs, in CSS px.
constexpr double kHaloPx = 1;

// Undo whatever a theme's img rule would add (block display, margins,
// borders, rounded corners): the picture stands where its drawing stood.
constexpr std::string_view kFormulaStyle =
    "display: inline; margin: 0; border: 0; border-radius: 0; ";
constexpr std::string_view kDiagramStyle =
    "display: block; margin: 0 auto; border: 0; border-radius: 0; ";

// The most pixels a picture may have, and on a side: far past any article
// picture (a phone screen is about 1200 px wide at the usual zoom of 2),
// well short of what makes rsvg-convert take seconds and a gigabyte. A
// formula such as \rule{450em}{450em} is only a few bytes of TeX.
constexpr double kSquareSide = 4096;
constexpr double kMaxPicturePixels = kSquareSide * kSquareSide;
constexpr double kMaxPictureSide = 16384;

// The width, height and (inline formulas) vertical alignment in CSS px.
struct CssSize {
  double width = 0;
  double height = 0;
  std::optional<double> verticalAlign;
};

std::optional<double> number(std::string_view text) {
  text = base::trimSpace(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "12.5ex" → 12.5 with unit "ex"; a bare number has the unit "".
std::optional<double> length(std::string_view text, std::string_view unit) {
  text = base::trimSpace(text);
  if (!text.ends_with(unit)) return std::nullopt;
  text.remove_suffix(unit.size());
  return number(text);
}

// A style attribute without the given properties.
std::string withoutProperties(std::string_view style,
                              std::initializer_list<std::string_view> gone) {
  std::string kept;
  for (const css::StyleDeclaration& d : css::styleDeclarations(style)) {
    if (std::find(gone.begin(), gone.end(), d.name) != gone.end()) continue;
    if (!kept.empty()) kept += "; ";
    kept += d.text;
  }
  return kept;
}

std::expected<CssSize, std::string> formulaSize(const Drawn& drawn, double pxPerEx) {
  std::string_view style = html::getAttr(drawn.svg, "style");
  auto width = length(css::styleValue(style, "width"), "ex");
  auto height = length(css::styleValue(style, "height"), "ex");
  if (!width || !height || *width <= 0 || *height <= 0) {
    return std::unexpected(std::string("its width and height in ex are missing from its style"));
  }
  CssSize size{*width * pxPerEx, *height * pxPerEx, std::nullopt};
  if (drawn.inlineFormula)
    size.verticalAlign = length(css::styleValue(style, "vertical-align"), "ex");
  if (size.verticalAlign) *size.verticalAlign *= pxPerEx;
  return size;
}

// The numbers of an SVG's viewBox, as many as there are.
std::vector<double> viewBoxOf(const Node* svg) {
  std::vector<double> box;
  std::string_view viewBox = html::getAttr(svg, "viewBox");
  for (size_t at = 0; at < viewBox.size();) {
    size_t end = viewBox.find_first_of(" ,\t\n", at);
    if (end == std::string_view::npos) end = viewBox.size();
    if (end > at) {
      if (auto value = number(viewBox.substr(at, end - at))) box.push_back(*value);
    }
    at = end + 1;
  }
  return box;
}

// A diagram's size: its width and height attributes (px), else its viewBox.
std::expected<CssSize, std::string> diagramSize(const Drawn& drawn) {
  auto px = [&](std::string_view key) -> std::optional<double> {
    std::string_view text = base::trimSpace(html::getAttr(drawn.svg, key));
    if (auto plain = number(text)) return plain;
    return length(text, "px");
  };
  std::optional<double> width = px("width");
  std::optional<double> height = px("height");
  std::vector<double> box = viewBoxOf(drawn.svg);
  const bool hasBox = box.size() == 4 && box[2] > 0 && box[3] > 0;
  if (!width && hasBox) width = height && *height > 0 ? *height * box[2] / box[3] : box[2];
  if (!height && hasBox && width) height = *width * box[3] / box[2];
  if (!width || !height || *width <= 0 || *height <= 0) {
    return std::unexpected(std::string("it has neither a size in px nor a viewBox"));
  }
  return CssSize{*width, *height, std::nullopt};
}

// A CSS or SVG length: up to three decimals, trailing zeros dropped.
std::string decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

bool anyXlinkAttribute(const Node* svg) {
  for (const Node* n = svg; n != nullptr; n = html::nextInSubtree(n, svg)) {
    for (const html::Attribute& a : n->attrs) {
      if (a.ns == "xlink") return true;
    }
  }
  return false;
}

// An SVG element of `doc`'s, not yet in a tree.
Node* svgElement(html::FragmentDoc& doc, std::string_view tag) {
  Node* n = doc.makeNode(html::NodeKind::kElement, tag);
  n->ns = "svg";
  return n;
}

// Beneath a formula's glyphs, the same glyphs in the page's colour and
// thickened by kHaloPx on every side: on the page they vanish, and on the
// dark page of WeChat's dark mode, which a picture's colours do not follow,
// they outline the glyphs so that they still read. The glyphs draw in
// currentColor, so the copy takes the page's colour through its own.
void addHalo(html::FragmentDoc& doc, Node* svg, const CssSize& size, const PictureStyle& style) {
  std::vector<double> box = viewBoxOf(svg);
  if (box.size() != 4 || box[2] <= 0 || size.width <= 0) return;
  const std::string width = decimal(2 * kHaloPx * box[2] / size.width);
  Node* halo = svgElement(doc, "g");
  html::setAttr(halo, "color", style.pageColor);
  html::setAttr(halo, "stroke-linejoin", "round");
  for (Node* c = svg->firstChild(); c != nullptr; c = c->nextSibling()) {
    html::appendChild(halo, html::copySubtree(doc, c));
  }
  for (Node* n = halo; n != nullptr; n = html::nextInSubtree(n, halo)) {
    if (!n->isElement()) continue;
    if (n == halo || html::hasAttr(n, "stroke-width")) html::setAttr(n, "stroke-width", width);
    // A coloured part (\color) is haloed in the page's colour all the same.
    for (const char* paint : {"fill", "stroke"}) {
      if (html::hasAttr(n, paint) && html::getAttr(n, paint) != "none") {
        html::setAttr(n, paint, "currentColor");
      }
    }
  }
  html::insertBefore(svg, halo, svg->firstChild());
}

// A diagram's picture keeps the page's colour behind it: its boxes are
// see-through tints of the page.
void addBackground(html::FragmentDoc& doc, Node* svg, const PictureStyle& style) {
  std::vector<double> box = viewBoxOf(svg);
  if (box.size() != 4) return;
  Node* rect = svgElement(doc, "rect");
  html::setAttr(rect, "x", decimal(box[0]));
  html::setAttr(rect, "y", decimal(box[1]));
  html::setAttr(rect, "width", decimal(box[2]));
  html::setAttr(rect, "height", decimal(box[3]));
  html::setAttr(rect, "fill", style.pageColor);
  html::insertBefore(svg, rect, svg->firstChild());
}

// The drawing as a standalone SVG document for rsvg-convert: its size in
// px, its namespaces declared and currentColor given the text colour
// (unless its own style gives a colour), a formula haloed and a diagram on
// the page's colour. The article's tree is not changed.
std::expected<std::string, std::string> standaloneSvg(const Drawn& drawn, const CssSize& size,
                                                      const PictureStyle& style) {
  html::FragmentDoc scratch;
  Node* svg = html::copySubtree(scratch, drawn.svg);
  html::appendChild(scratch.root(), svg);
  if (drawn.kind == DrawingKind::kFormula) {
    addHalo(scratch, svg, size, style);
  } else {
    addBackground(scratch, svg, style);
  }
  std::erase_if(svg->attrs, [](const html::Attribute& a) {
    return a.key == "width" || a.key == "height" || a.key == "color" || a.ns == "xmlns" ||
           a.key == "xmlns";
  });
  std::string rest = withoutProperties(
      html::getAttr(svg, "style"),
      {"width", "height", "max-width", "max-height", "min-width", "vertical-align"});
  std::erase_if(svg->attrs, [](const html::Attribute& a) { return a.key == "style"; });
  if (!rest.empty()) html::setAttr(svg, "style", rest);
  svg->attrs.push_back({"xmlns", "xmlns", "http://www.w3.org/2000/svg"});
  if (anyXlinkAttribute(svg)) {
    svg->attrs.push_back({"xmlns", "xlink", "http://www.w3.org/1999/xlink"});
  }
  html::setAttr(svg, "width", decimal(size.width));
  html::setAttr(svg, "height", decimal(size.height));
  html::setAttr(svg, "color", style.textColor);
  std::string text;
  if (auto rendered = html::renderNode(svg, text); !rendered) {
    return std::unexpected(rendered.error().text());
  }
  return text;
}

std::string pictureStyle(const Drawn& drawn, const CssSize& size) {
  if (drawn.kind == DrawingKind::kDiagram) {
    return std::string(kDiagramStyle) + "width: " + decimal(size.width) +
           "px; max-width: 100%; height: auto;";
  }
  std::string style(kFormulaStyle);
  if (size.verticalAlign) style += "vertical-align: " + decimal(*size.verticalAlign) + "px; ";
  // Like the SVG it replaces, a wide formula keeps its size and its box
  // scrolls sideways rather than shrinking it past reading.
  return style + "width: " + decimal(size.width) + "px; height: " + decimal(size.height) +
         "px; max-width: none;";
}

std::string altText(const Drawn& drawn) {
  if (drawn.kind == DrawingKind::kDiagram) return "diagram";
  std::string_view tex = base::trimSpace(drawn.source);
  return tex.empty() ? "formula" : std::string(tex);
}

// How an error names a drawing: the formula's TeX (shortened), or the
// diagram's place among the article's diagrams.
std::string drawingName(const Drawn& drawn, int diagramNumber) {
  if (drawn.kind == DrawingKind::kDiagram) return "diagram " + std::to_string(diagramNumber);
  std::string_view tex = base::trimSpace(drawn.source);
  if (tex.empty()) return "a formula";
  constexpr size_t kShown = 60;
  if (base::runeCount(tex) <= kShown) return "formula " + base::quote(tex);
  size_t pos = 0;
  for (size_t n = 0; n < kShown; ++n) base::decodeUtf8(tex, pos);
  return "formula " + base::quote(std::string(tex.substr(0, pos)) + "…");
}

// Nothing, or why a picture of `size` at `zoom` is too large to make.
std::expected<void, std::string> fitsPicture(const CssSize& size, double zoom) {
  const double width = std::ceil(size.width * zoom);
  const double height = std::ceil(size.height * zoom);
  if (width * height <= kMaxPicturePixels && width <= kMaxPictureSide &&
      height <= kMaxPictureSide) {
    return {};
  }
  return std::unexpected("it would be " + decimal(width) + " × " + decimal(height) +
                         " px; a picture may have the pixels of " + decimal(kSquareSide) + " × " +
                         decimal(kSquareSide) + ", and " + decimal(kMaxPictureSide) + " px a side");
}

bool asked(PictureKinds kinds, DrawingKind kind) {
  switch (kinds) {
    case PictureKinds::kNone:
      return false;
    case PictureKinds::kFormulas:
      return kind == DrawingKind::kFormula;
    case PictureKinds::kDiagrams:
      return kind == DrawingKind::kDiagram;
    case PictureKinds::kAll:
      return true;
  }
  return false;
}

struct Picture {
  const Drawn* drawn;
  std::string name;
  CssSize size;
  size_t svgIndex = 0;  // into the distinct SVG documents
};

base::Error failure(const std::vector<std::string>& problems) {
  std::string text = "cannot make a picture of " + problems.front();
  if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
  return base::newError(std::move(text));
}

}  // namespace

std::expected<void, base::Error> drawingsAsPictures(html::FragmentDoc& doc,
                                                    const Drawings& drawings, PictureKinds kinds,
                                                    const PictureStyle& style,
                                                    std::vector<html::Node*>* placed) {
  const double fontSize =
      std::isfinite(style.fontSizePx) && style.fontSizePx > 0 ? style.fontSizePx : 16;
  const double pxPerEx = fontSize * kExPerEm;
  std::vector<Picture> pictures;
  std::vector<std::string> svgs;
  std::map<std::string, size_t> svgIndex;  // a formula written twice is drawn once
  std::vector<std::string> problems;
  int diagramNumber = 0;
  for (const Drawn& drawn : drawings) {
    if (drawn.kind == DrawingKind::kDiagram) ++diagramNumber;
    if (!asked(kinds, drawn.kind) || drawn.svg == nullptr || drawn.svg->parent() == nullptr) {
      continue;
    }
    Picture picture{&drawn, drawingName(drawn, diagramNumber), {}};
    auto size =
        drawn.kind == DrawingKind::kFormula ? formulaSize(drawn, pxPerEx) : diagramSize(drawn);
    if (!size) {
      problems.push_back(picture.name + ": " + size.error());
      continue;
    }
    if (auto fits = fitsPicture(*size, style.raster.zoom); !fits) {
      problems.push_back(picture.name + ": " + fits.error());
      continue;
    }
    picture.size = *size;
    auto svg = standaloneSvg(drawn, *size, style);
    if (!svg) {
      problems.push_back(picture.name + ": " + svg.error());
      continue;
    }
    auto [it, added] = svgIndex.emplace(std::move(*svg), svgs.size());
    if (added) svgs.push_back(it->first);
    picture.svgIndex = it->second;
    pictures.push_back(std::move(picture));
  }
  if (!problems.empty()) return std::unexpected(failure(problems));
  if (pictures.empty()) return {};

  auto pngs = rasterizeSvgs(svgs, style.raster);
  if (!pngs) return std::unexpected(pngs.error());
  for (const Picture& picture : pictures) {
    const RasterResult& png = (*pngs)[picture.svgIndex];
    if (!png) problems.push_back(picture.name + ": " + png.error());
  }
  if (!problems.empty()) return std::unexpected(failure(problems));

  std::vector<std::string> uris;
  uris.reserve(pngs->size());
  for (const RasterResult& png : *pngs)
    uris.push_back("data:image/png;base64," + base::base64Encode(*png));
  for (const Picture& picture : pictures) {
    Node* img = html::newElement(doc, "img");
    html::setAttr(img, "src", uris[picture.svgIndex]);
    html::setAttr(img, "alt", altText(*picture.drawn));
    html::setAttr(img, "style", pictureStyle(*picture.drawn, picture.size));
    html::replaceNode(picture.drawn->svg, img);
    if (placed != nullptr) placed->push_back(img);
  }
  return {};
}

}  // namespace quillo::convert
