/*
 * Ends the fragment root with the AI-assistance footer paragraph. The line feed before it extends
 * a trailing text node, or is added as a new text node when there is none.
 */
#include "convert/aigc_footer.h"

namespace quillo::convert {

void appendAIGCFooter(html::FragmentDoc& doc) {
  html::Node* root = html::fragmentRoot(doc);
  html::Node* last = root->lastChild();
  if (last != nullptr && last->isText()) {
    last->data += '\n';
  } else {
    html::appendChild(root, html::textNode(doc, "\n"));
  }
  html::Node* footer = html::newStyledElement(doc, "p", kAIGCFooterStyle);
  html::appendChild(footer, html::textNode(doc, kAIGCFooterText));
  html::appendChild(root, footer);
}

}  // namespace quillo::convert
