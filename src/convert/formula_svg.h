// MathJax's SVG made fit for the WeChat editor, which keeps inline <svg> but
// drops ids, classes and <style>, and breaks a nested SVG sized in percent.
#pragma once

#include "html/fragment.h"

namespace quillo::convert {

// Cleans the <svg> element `svg` in place: only drawing attributes are kept
// (no id, class, role or data-*), width, height and vertical alignment go
// into its style in ex, and a numbered formula's two nested, percent-sized
// SVGs (the equation and its tag) are rebuilt as one drawing of fixed size,
// the equation centred and the tag at its right.
void cleanFormulaSvg(html::FragmentDoc& doc, html::Node* svg);

}  // namespace quillo::convert
