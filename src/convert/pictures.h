// Drawings as pictures: formulas and diagrams turned from inline SVG into
// PNG images embedded as data: URIs, for an editor or account that filters
// inline SVG. The draft service uploads them like any other image.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/drawings.h"
#include "convert/svg_raster.h"
#include "html/fragment.h"

namespace quillo::convert {

struct PictureStyle {
  // The colour drawn where a drawing says currentColor (formulas): the
  // theme's text colour, since a picture cannot inherit it.
  std::string textColor = "#333333";
  // The page's colour in light mode: the halo around a formula's glyphs
  // (whose picture is otherwise see-through, so that no light box stands in
  // dark mode's text) and the ground of a diagram's picture.
  std::string pageColor = "#ffffff";
  // The font size formulas are measured against: they are sized in ex, and
  // one ex is taken as half of this (see pictures.cc). Not positive: 16.
  double fontSizePx = 16;
  // How rsvg-convert is run; its zoom is the pixels per CSS pixel (2: sharp
  // on high-density screens).
  RasterOptions raster = {};
};

// Each <img> made is added to `placed` when given.
// Replaces each drawing of the asked kinds with an <img> whose src is a
// data:image/png;base64 URI of the drawing rasterised at the raster zoom,
// sized in CSS to the drawing's own size in px: an inline formula keeps its
// vertical alignment so that it sits on its line, a diagram shrinks with
// the column. The alt text is the formula's TeX (or "formula" when unknown)
// or "diagram". Nothing asked or nothing drawn: the tree stays as it is and
// rsvg-convert is not needed. Fails, leaving the tree untouched, when
// rsvg-convert is missing (naming its package) or a drawing cannot be made
// into a picture (naming which). The replaced drawings' <svg> nodes are
// left detached from the tree.
std::expected<void, base::Error> drawingsAsPictures(html::FragmentDoc& doc,
                                                    const Drawings& drawings, PictureKinds kinds,
                                                    const PictureStyle& style,
                                                    std::vector<html::Node*>* placed = nullptr);

}  // namespace quillo::convert
