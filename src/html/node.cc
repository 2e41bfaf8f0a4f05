// Node ownership, tree edits, attributes and text content.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "html/fragment.h"

namespace quillo::html {

// Owns every node of one document. Nodes live in fixed chunks, so their
// addresses stay put, an article costs one allocation per chunk instead of
// one per couple of nodes, and they are freed without recursion, however
// deep or wide the tree is.
class NodeArena {
 public:
  Node* make(NodeKind kind, std::string_view data) {
    if (used_ == capacity_) {
      // Chunks grow with the document up to a cap, so a short fragment
      // stays small and a long article needs few chunks.
      capacity_ = std::min<size_t>(capacity_ == 0 ? 8 : capacity_ * 2, 1024);
      chunks_.push_back(std::make_unique<Node[]>(capacity_));
      used_ = 0;
    }
    Node& n = chunks_.back()[used_++];
    n.kind = kind;
    n.data.assign(data);
    n.arena_ = this;
    return &n;
  }

  static const NodeArena* owner(const Node* n) { return n->arena_; }

 private:
  std::vector<std::unique_ptr<Node[]>> chunks_;
  size_t used_ = 0;      // nodes made in the last chunk
  size_t capacity_ = 0;  // its size
};

namespace {

// Tree-link misuse is a programming error in a stage; continuing would
// corrupt the tree, so stop loudly.
[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "quillo html tree: %s\n", what);
  std::abort();
}

}  // namespace

FragmentDoc::FragmentDoc() : arena_(std::make_unique<NodeArena>()) {
  root_ = arena_->make(NodeKind::kElement, "body");
}
FragmentDoc::~FragmentDoc() = default;
FragmentDoc::FragmentDoc(FragmentDoc&&) noexcept = default;
FragmentDoc& FragmentDoc::operator=(FragmentDoc&&) noexcept = default;

Node* FragmentDoc::makeNode(NodeKind kind, std::string_view data) {
  return arena_->make(kind, data);
}

Node* fragmentRoot(const FragmentDoc& doc) { return doc.root(); }

Node* newElement(FragmentDoc& doc, std::string_view tag) {
  return doc.makeNode(NodeKind::kElement, tag);
}

Node* newStyledElement(FragmentDoc& doc, std::string_view tag, std::string_view style) {
  Node* n = newElement(doc, tag);
  n->attrs.push_back(Attribute{"", "style", std::string(style)});
  return n;
}

Node* textNode(FragmentDoc& doc, std::string_view text) {
  return doc.makeNode(NodeKind::kText, text);
}

Node* newComment(FragmentDoc& doc, std::string_view text) {
  return doc.makeNode(NodeKind::kComment, text);
}

void appendChild(Node* parent, Node* child) { insertBefore(parent, child, nullptr); }

void insertBefore(Node* parent, Node* child, Node* ref) {
  if (parent == nullptr || child == nullptr) misuse("insert with a null node");
  if (child->parent_ != nullptr || child->prevSibling_ != nullptr ||
      child->nextSibling_ != nullptr) {
    misuse("insert of a node that is still attached");
  }
  if (child->arena_ != parent->arena_) misuse("insert of a node from another document");
  if (ref != nullptr && ref->parent_ != parent) misuse("insert before a node of another parent");
  // Inserting a node under itself or its own descendant would make a cycle;
  // a leaf can only be its own ancestor, which keeps fresh inserts O(1).
  if (child == parent) misuse("insert of a node below itself");
  if (child->firstChild_ != nullptr) {
    for (const Node* a = parent; a != nullptr; a = a->parent_) {
      if (a == child) misuse("insert of a node below itself");
    }
  }
  Node* prev = ref != nullptr ? ref->prevSibling_ : parent->lastChild_;
  child->parent_ = parent;
  child->prevSibling_ = prev;
  child->nextSibling_ = ref;
  if (prev != nullptr) {
    prev->nextSibling_ = child;
  } else {
    parent->firstChild_ = child;
  }
  if (ref != nullptr) {
    ref->prevSibling_ = child;
  } else {
    parent->lastChild_ = child;
  }
}

void removeChild(Node* parent, Node* child) {
  if (parent == nullptr || child == nullptr || child->parent_ != parent) {
    misuse("remove of a node that is not a child of the given parent");
  }
  if (child->prevSibling_ != nullptr) {
    child->prevSibling_->nextSibling_ = child->nextSibling_;
  } else {
    parent->firstChild_ = child->nextSibling_;
  }
  if (child->nextSibling_ != nullptr) {
    child->nextSibling_->prevSibling_ = child->prevSibling_;
  } else {
    parent->lastChild_ = child->prevSibling_;
  }
  child->parent_ = nullptr;
  child->prevSibling_ = nullptr;
  child->nextSibling_ = nullptr;
}

void moveChildren(Node* from, Node* to) {
  // Take the next sibling before detaching, so the walk is a single pass.
  Node* c = from->firstChild();
  while (c != nullptr) {
    Node* next = c->nextSibling();
    removeChild(from, c);
    appendChild(to, c);
    c = next;
  }
}

void replaceNode(Node* old, Node* replacement) {
  Node* parent = old->parent();
  if (parent == nullptr) return;
  insertBefore(parent, replacement, old);
  removeChild(parent, old);
}

const Attribute* findAttr(const Node* node, std::string_view key) {
  for (const Attribute& a : node->attrs) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

std::string_view getAttr(const Node* node, std::string_view key) {
  const Attribute* a = findAttr(node, key);
  return a != nullptr ? std::string_view(a->val) : std::string_view();
}

bool hasAttr(const Node* node, std::string_view key) { return findAttr(node, key) != nullptr; }

void setAttr(Node* node, std::string_view key, std::string_view value) {
  for (Attribute& a : node->attrs) {
    if (a.key == key) {
      a.val.assign(value);
      return;
    }
  }
  node->attrs.push_back(Attribute{"", std::string(key), std::string(value)});
}

std::string textContent(const Node* node) {
  std::string out;
  for (const Node* n = node->firstChild(); n != nullptr; n = nextInSubtree(n, node)) {
    if (n->isText()) out += n->data;
  }
  return out;
}

Node* nextInSubtree(const Node* n, const Node* root) {
  if (n->firstChild() != nullptr) return n->firstChild();
  while (n != root && n->nextSibling() == nullptr) n = n->parent();
  return n == root ? nullptr : n->nextSibling();
}

Node* copySubtree(FragmentDoc& into, const Node* node) {
  auto copyOne = [&into](const Node* from) {
    Node* made = into.makeNode(from->kind, from->data);
    made->ns = from->ns;
    made->attrs = from->attrs;
    return made;
  };
  Node* top = copyOne(node);
  // Walks the source in document order; `parent` is the copy of the
  // current node's parent.
  Node* parent = top;
  const Node* at = node;
  for (const Node* n = nextInSubtree(node, node); n != nullptr; n = nextInSubtree(n, node)) {
    while (at != n->parent()) {
      at = at->parent();
      parent = parent->parent();
    }
    Node* made = copyOne(n);
    appendChild(parent, made);
    if (n->firstChild() != nullptr) {
      parent = made;
      at = n;
    }
  }
  return top;
}

}  // namespace quillo::html
