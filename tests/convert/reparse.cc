#include "reparse.h"

#include <string>

#include "base/utf8.h"
#include "html/elements.h"

namespace quillo::html {
namespace {

// The serialiser writes "&" in a comment as "&amp;" and a ">" that could end
// it early as "&gt;"; the parser reads those back as comment text.
bool commentWrittenWithEscapes(const Node* n) {
  const std::string& s = n->data;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') return true;
    if (s[i] == '>' && (i == 0 || s[i - 1] == '!' || s[i - 1] == '-')) return true;
  }
  return false;
}

// Bytes the parser never leaves in a tree: it replaces NUL and invalid UTF-8,
// and turns a carriage return into a line feed where the serialiser writes
// it as it stands (comments, raw text). Stages can bring them in from theme
// values.
bool changedByParser(std::string_view s) {
  return s.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos ||
         !base::isValidUtf8(s);
}

// Below MathML a raw-text element may be read as foreign content, whose text
// the serialiser escapes and the parser keeps escaped; such a tree is never
// taken to read back.
bool hasMathAncestor(const Node* n) {
  for (const Node* a = n->parent(); a != nullptr; a = a->parent()) {
    if (a->isElement() && a->ns == "math") return true;
  }
  return false;
}

}  // namespace

bool mayReparseDifferently(const Node* root) {
  if (root == nullptr) return false;
  size_t openForms = 0;  // HTML form elements among the ancestors of `n`
  const Node* n = root->firstChild();
  while (n != nullptr) {
    if (n->isElement() && n->ns.empty()) {
      if (n->data == "plaintext") return true;
      if (n->data == "form" && openForms > 0) return true;
      const Node* parent = n->parent();
      if (parent != root && !parent->ns.empty() && !readsAsHtmlBelow(parent, n->data)) {
        return true;
      }
    } else if (n->isElement() && resetsInsertionMode(n->data)) {
      return true;
    }
    if (n->firstChild() != nullptr) {
      if (n->isElement("form")) ++openForms;
      n = n->firstChild();
      continue;
    }
    while (n != root && n->nextSibling() == nullptr) {
      n = n->parent();
      if (n->isElement("form")) --openForms;
    }
    if (n == root) break;
    n = n->nextSibling();
  }
  return false;
}

bool readsBack(const Node* root, std::string_view text) {
  if (!checkFragmentInput(text) || mayReparseDifferently(root)) return false;
  for (const Node* n = root; n != nullptr; n = nextInSubtree(n, root)) {
    if (changedByParser(n->data)) return false;
    for (const Attribute& a : n->attrs) {
      if (changedByParser(a.val)) return false;
    }
    if (n->kind == NodeKind::kComment && commentWrittenWithEscapes(n)) return false;
    if (n->isElement() && n->ns.empty() && isRawTextElement(n->data) && hasMathAncestor(n)) {
      return false;
    }
    // The parser moves what follows an explicit </form> out of the form.
    if (n->isElement("form") && n->firstChild() != nullptr) return false;
  }
  return true;
}

}  // namespace quillo::html
