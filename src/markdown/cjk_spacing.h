// Spacing between Han characters and ASCII letters or digits, for prose only. It runs on the parsed
// Markdown tree, so code of any kind, link and image destinations, autolinks and the tags and
// attribute values of raw HTML keep their characters.
#pragma once

#include <string>
#include <string_view>

struct cmark_node;

namespace quillo::markdown {

// Puts one space at every boundary between a Han character and an ASCII
// letter or digit in `prose`. Full-width and CJK punctuation get no space on
// either side.
std::string fixCJKSpacing(std::string_view prose);

// Applies fixCJKSpacing to the prose of the tree below `root`: text nodes,
// link and image texts, and the text between the tags of raw HTML outside
// code-like elements (code, pre, kbd, samp, script, style and the like).
// Code spans, code blocks and URLs stay as they are. A bare URL or e-mail
// address that the autolink extension linked counts as a word: it is spaced
// from the CJK text around it, and since a writer of Chinese puts no space
// after it, it ends at the first CJK character right after an ASCII letter or
// digit, or at the first CJK or full-width punctuation mark.
void spaceCJKProse(cmark_node* root);

}  // namespace quillo::markdown
