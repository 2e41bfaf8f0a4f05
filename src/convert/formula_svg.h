// MathJax's SVG made fit for the WeChat editor, which keeps inline <svg> but
// drops ids, classes and <style>, and breaks a nested SVG sized in percent.
#pragma once

#include "html/fragment.h"

namespace quillo::convert {

// Cleans the <svg> element `svg` in place: only drawing attributes are kept
// (no id, class, role or data-*), and width, height and vertical alignment
// go into its style in ex. A numbered formula's two nested, percent-sized
// SVGs (the equation and its tag) become two drawings of fixed size: `svg`
// the equation, and a new <svg> of `doc`, outside any tree, the tag, which
// is returned; nothing is returned for a formula without a tag.
html::Node* cleanFormulaSvg(html::FragmentDoc& doc, html::Node* svg);

}  // namespace quillo::convert
