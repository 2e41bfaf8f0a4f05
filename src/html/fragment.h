// The article as a mutable HTML node tree. The text is parsed as an HTML5
// fragment in a `body` context, copied into nodes that the document owns,
// edited by the HTML stages, and written back with renderFragment.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::html {

enum class NodeKind { kText, kElement, kComment };

// One attribute. Keys and values are stored as the parser gives them
// (keys lower case, values unescaped).
struct Attribute {
  std::string ns;  // "" for ordinary attributes; "xlink", "xml" or "xmlns" for foreign ones
  std::string key;
  std::string val;
};

class NodeArena;

// A node of a FragmentDoc. The document owns every node it ever made, so a
// Node* stays valid (even after the node is detached) until the document is
// destroyed. The tree links change only through the functions below.
class Node {
 public:
  NodeKind kind = NodeKind::kElement;
  std::string data;  // tag name (lower case for HTML) or the unescaped characters
  std::string ns;    // "" for HTML elements; "svg" or "math" for foreign content
  std::vector<Attribute> attrs;

  Node* parent() const { return parent_; }
  Node* firstChild() const { return firstChild_; }
  Node* lastChild() const { return lastChild_; }
  Node* prevSibling() const { return prevSibling_; }
  Node* nextSibling() const { return nextSibling_; }

  bool isElement() const { return kind == NodeKind::kElement; }
  bool isText() const { return kind == NodeKind::kText; }
  // True for an HTML-namespace element with exactly this tag name.
  bool isElement(std::string_view tag) const {
    return kind == NodeKind::kElement && ns.empty() && data == tag;
  }

 private:
  friend class NodeArena;
  friend void appendChild(Node*, Node*);
  friend void insertBefore(Node*, Node*, Node*);
  friend void removeChild(Node*, Node*);

  const NodeArena* arena_ = nullptr;
  Node* parent_ = nullptr;
  Node* firstChild_ = nullptr;
  Node* lastChild_ = nullptr;
  Node* prevSibling_ = nullptr;
  Node* nextSibling_ = nullptr;
};

// One parsed article: an HTML `body` element as root, the parsed content as
// its children. Move-only; moving keeps every Node* valid.
class FragmentDoc {
 public:
  // An empty document: a root without children.
  FragmentDoc();
  ~FragmentDoc();
  FragmentDoc(FragmentDoc&&) noexcept;
  FragmentDoc& operator=(FragmentDoc&&) noexcept;
  FragmentDoc(const FragmentDoc&) = delete;
  FragmentDoc& operator=(const FragmentDoc&) = delete;

  Node* root() const { return root_; }

  // Creates a detached node owned by this document.
  Node* makeNode(NodeKind kind, std::string_view data);

 private:
  std::unique_ptr<NodeArena> arena_;
  Node* root_ = nullptr;
};

// Parses `html` as a fragment in a `body` context, with scripting enabled
// (a noscript element holds its source text). Any bytes parse; the only
// failures, "parse html fragment: ...", are refusals of hostile markup: a
// tag whose attributes would cost the parser minutes, or markup whose tree
// grows far beyond its size.
std::expected<FragmentDoc, base::Error> newFragmentDoc(std::string_view html);

// The refusals newFragmentDoc makes from a look at the text, before parsing:
// the same error, or success when the parser would run. Lets a caller that
// already holds the tree a text parses into know that parsing it would not
// be refused.
std::expected<void, base::Error> checkFragmentInput(std::string_view html);

// The document's root, or nullptr for a document without one (never the
// case for documents from newFragmentDoc).
Node* fragmentRoot(const FragmentDoc& doc);

// Writes the root's children in order; the root itself is not written. Fails
// with "render html fragment: ..." when a void element has children.
std::expected<std::string, base::Error> renderFragment(const FragmentDoc& doc);

// Serialises one node and its subtree, as renderFragment does for each child.
std::expected<void, base::Error> renderNode(const Node* node, std::string& out);

// Detached nodes owned by `doc`.
Node* newElement(FragmentDoc& doc, std::string_view tag);
Node* newStyledElement(FragmentDoc& doc, std::string_view tag, std::string_view style);
Node* textNode(FragmentDoc& doc, std::string_view text);
Node* newComment(FragmentDoc& doc, std::string_view text);

// Tree edits. appendChild and insertBefore take only a detached node of the
// same document; removeChild only a child of `parent`; a breach is a
// programming error and aborts. insertBefore with ref == nullptr appends.
void appendChild(Node* parent, Node* child);
void insertBefore(Node* parent, Node* child, Node* ref);
void removeChild(Node* parent, Node* child);

// The node after `n` in document order within `root`'s subtree (`root`
// itself left out), or nullptr past its end. Walks use it instead of
// recursion, since parsed trees may nest far deeper than the stack allows.
Node* nextInSubtree(const Node* n, const Node* root);

// A detached copy, owned by `into`, of `node` and its subtree (which may
// belong to another document).
Node* copySubtree(FragmentDoc& into, const Node* node);

// Moves all children of `from`, in order, to the end of `to`'s children.
void moveChildren(Node* from, Node* to);
// Puts the detached `replacement` where `old` is and detaches `old` (which
// keeps its children). No effect when `old` has no parent.
void replaceNode(Node* old, Node* replacement);

// The first attribute whose key equals `key` exactly (namespace not
// considered), or nullptr.
const Attribute* findAttr(const Node* node, std::string_view key);
// Its value; a missing attribute reads as the empty text.
std::string_view getAttr(const Node* node, std::string_view key);
bool hasAttr(const Node* node, std::string_view key);
// Overwrites the value of the first attribute with that key in place, or
// appends (no namespace, key, value) after the existing attributes.
void setAttr(Node* node, std::string_view key, std::string_view value);

// The text of every text node below `node`, depth first; comments and
// attributes add nothing.
std::string textContent(const Node* node);

}  // namespace quillo::html
