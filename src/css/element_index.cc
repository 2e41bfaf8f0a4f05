#include "css/element_index.h"

#include <algorithm>

#include "base/ascii.h"

namespace quillo::css {

ElementIndex::ElementIndex(html::Node* root) : root_(root) {
  // The root is listed too, because descendant selectors may name it
  // ("body p"); queries leave it out of their answers.
  add(root);
  // Depth-first, so every list is in document order.
  html::Node* n = root->firstChild();
  size_t depth = 1;
  while (n != nullptr) {
    if (n->isElement()) {
      ++elements_;
      maxDepth_ = std::max(maxDepth_, depth);
      add(n);
    }
    if (n->firstChild() != nullptr) {
      n = n->firstChild();
      ++depth;
      continue;
    }
    while (n != root && n->nextSibling() == nullptr) {
      n = n->parent();
      --depth;
    }
    if (n == root) break;
    n = n->nextSibling();
  }
}

void ElementIndex::add(html::Node* node) {
  // Type selectors compare tags without regard to ASCII case.
  byTag_[base::asciiLower(node->data)].push_back(node);
  if (const html::Attribute* id = html::findAttr(node, "id")) byId_[id->val].push_back(node);
  std::string_view classes = html::getAttr(node, "class");
  size_t pos = 0;
  for (std::string_view name; !(name = html::nextClassName(classes, pos)).empty();) {
    List& list = byClass_[std::string(name)];
    // A class repeated in one attribute lists its element once.
    if (list.empty() || list.back() != node) list.push_back(node);
  }
}

const std::vector<html::Node*>* ElementIndex::candidates(const html::Selector& selector) const {
  static const List kNone;
  const std::vector<html::Selector::Complex>& group = selector.group();
  if (group.size() != 1) return nullptr;
  const html::Selector::Complex& complex = group.front();
  const List* subject = nullptr;
  for (const html::Selector::Compound& compound : complex) {
    // A place among siblings is counted by the walk, for every element at
    // once; checked one candidate at a time it would cost a scan of the
    // siblings each.
    if (compound.positional()) return nullptr;
    std::vector<const List*> lists;
    auto listOf = [&](const Map& map, const std::string& key) {
      auto it = map.find(key);
      lists.push_back(it == map.end() ? &kNone : &it->second);
    };
    if (!compound.tag.empty()) listOf(byTag_, compound.tag);
    for (const std::string& id : compound.ids) listOf(byId_, id);
    for (const std::string& cls : compound.classes) listOf(byClass_, cls);
    if (lists.empty()) return nullptr;  // compiled compounds always carry a name
    for (const List* list : lists) {
      if (list->empty()) return &kNone;
    }
    // The subject's matches carry all of its names: any one list of them
    // holds them all, and the shortest is the cheapest to check.
    if (&compound == &complex.back()) {
      subject = *std::min_element(lists.begin(), lists.end(), [](const List* a, const List* b) {
        return a->size() < b->size();
      });
    }
  }
  return subject;
}

std::vector<html::Node*> ElementIndex::query(const html::Selector& selector, size_t& work) const {
  const List* list = candidates(selector);
  // Checking one candidate costs up to the depth of the tree; a walk costs
  // the size of the tree. Take the cheaper.
  if (list == nullptr || list->size() * (maxDepth_ + 1) > elements_) {
    work += elements_;
    return selector.findAll(root_);
  }
  work += list->size();
  std::vector<html::Node*> found;
  for (html::Node* n : *list) {
    if (n != root_ && selector.matches(n)) found.push_back(n);
  }
  return found;
}

}  // namespace quillo::css
