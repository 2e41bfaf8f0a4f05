// Whether a fragment tree survives being written out and read back: where it
// does not, the reference conversion through text (text_conversion.h), which
// parses what each stage wrote, may rightly differ from the one tree.
#pragma once

#include <string_view>

#include "html/fragment.h"

namespace quillo::html {

// True when writing the tree and parsing the text again may not give the same
// tree back: a `plaintext` element (its end tag does not end it), a `form`
// inside a `form` (the parser drops the inner one), an HTML element where
// SVG or MathML content would not let it in (the parser would move it out),
// or a foreign element named like a table part or select
// (resetsInsertionMode: the parser library may drop what follows it).
bool mayReparseDifferently(const Node* root);

// True when `text`, which renderFragment wrote from the tree at `root`, parses
// back into that same tree. Errs towards false: the parser must accept the
// text, the tree must have none of the shapes of mayReparseDifferently, no
// comment whose written form escapes characters (the parser keeps the
// escapes as comment text), no raw-text element below MathML (its text is
// written escaped there), no `form` with content (the parser puts content
// before its end tag after the form), and no NUL, carriage return or invalid UTF-8 in
// any text or attribute value (the parser never leaves them; a stage can
// bring them in from theme values).
bool readsBack(const Node* root, std::string_view text);

}  // namespace quillo::html
