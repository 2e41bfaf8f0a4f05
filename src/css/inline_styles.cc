// Applying rules one selector query at a time is what fixes the result (the
// first rule to set a property wins), but a hostile theme may hold a million
// selectors or declarations. So queries are answered from an index of the
// elements by tag, class and id when that is cheaper than a walk of the tree,
// answers are shared between equal selector texts, each element's style is
// merged incrementally and written once, and the total is bounded.
#include "css/inline_styles.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "html/selector.h"

namespace quillo::css {

namespace {

bool isSelectorSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

class ElementIndex {
 public:
  explicit ElementIndex(html::Node* root) {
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

  size_t elements() const { return elements_; }
  size_t maxDepth() const { return maxDepth_; }

  // Elements that may match the last compound of a selector (a superset of
  // its matches), or nullptr when the selector is not one whose names can be
  // looked up. Every name the selector mentions must occur in the document,
  // or nothing matches.
  const std::vector<html::Node*>* candidates(std::string_view selector) const {
    static const std::vector<html::Node*> kNone;
    if (selector.find(',') != std::string_view::npos) return nullptr;  // a group
    const std::vector<html::Node*>* subject = nullptr;
    size_t i = 0;
    while (i < selector.size()) {
      while (i < selector.size() && isSelectorSpace(selector[i])) ++i;
      size_t begin = i;
      while (i < selector.size() && !isSelectorSpace(selector[i])) ++i;
      if (begin == i) break;
      std::string_view compound = selector.substr(begin, i - begin);
      const std::vector<html::Node*>* first = nullptr;
      size_t start = 0;
      while (start < compound.size()) {
        size_t end = compound.find_first_of(".#", start + 1);
        if (end == std::string_view::npos) end = compound.size();
        std::string_view part = compound.substr(start, end - start);
        const std::vector<html::Node*>* found;
        if (part[0] == '.') {
          found = lookup(byClass_, std::string(part.substr(1)));
        } else if (part[0] == '#') {
          found = lookup(byId_, std::string(part.substr(1)));
        } else {
          found = lookup(byTag_, lowerAscii(part));
        }
        if (found == nullptr) return nullptr;
        if (found->empty()) return &kNone;
        if (first == nullptr) first = found;
        start = end;
      }
      subject = first;
    }
    return subject;
  }

 private:
  using Map = std::unordered_map<std::string, std::vector<html::Node*>>;

  static const std::vector<html::Node*>* lookup(const Map& map, const std::string& key) {
    static const std::vector<html::Node*> kNone;
    if (key.empty()) return nullptr;  // not a name we can look up
    auto it = map.find(key);
    return it == map.end() ? &kNone : &it->second;
  }

  void add(html::Node* node) {
    byTag_[lowerAscii(node->data)].push_back(node);
    if (const html::Attribute* id = html::findAttr(node, "id")) byId_[id->val].push_back(node);
    indexClasses(node);
  }

  void indexClasses(html::Node* node) {
    std::string_view list = html::getAttr(node, "class");
    std::vector<std::string_view> seen;
    size_t i = 0;
    while (i < list.size()) {
      while (i < list.size() && isSelectorSpace(list[i])) ++i;
      size_t begin = i;
      while (i < list.size() && !isSelectorSpace(list[i])) ++i;
      std::string_view cls = list.substr(begin, i - begin);
      if (cls.empty() || std::find(seen.begin(), seen.end(), cls) != seen.end()) continue;
      seen.push_back(cls);
      byClass_[std::string(cls)].push_back(node);
    }
  }

  Map byTag_, byClass_, byId_;
  size_t elements_ = 0;
  size_t maxDepth_ = 0;
};

// `work` grows by the number of elements looked at.
std::vector<html::Node*> query(const html::Selector& selector, std::string_view text,
                               const ElementIndex& index, const html::Node* root, size_t& work) {
  const std::vector<html::Node*>* candidates = index.candidates(text);
  // Checking one candidate costs up to the depth of the tree; a walk costs
  // the size of the tree. Take the cheaper.
  if (candidates == nullptr || candidates->size() * (index.maxDepth() + 1) > index.elements()) {
    work += index.elements();
    return selector.findAll(root);
  }
  work += candidates->size();
  std::vector<html::Node*> found;
  for (html::Node* n : *candidates) {
    if (n != root && selector.matches(n)) found.push_back(n);
  }
  return found;
}

}  // namespace

std::expected<void, base::Error> applyInlineStyles(html::FragmentDoc& doc,
                                                   const std::vector<CssRule>& rules,
                                                   size_t maxStyleBytes) {
  html::Node* root = html::fragmentRoot(doc);
  if (root == nullptr || rules.empty()) return {};
  const ElementIndex index(root);

  // Each touched element's style, merged rule after rule and written once at
  // the end (in the order the elements were first touched; the order of the
  // writes does not show in the result).
  struct Touched {
    html::Node* node;
    MergedStyle style;
    const CssProps* last;  // the list merged last
  };
  std::vector<Touched> touched;
  std::unordered_map<const html::Node*, size_t> slot;
  // A theme styles most elements of an article.
  touched.reserve(index.elements());
  slot.reserve(index.elements());
  size_t total = 0;
  // A list merged into a style that reads back unchanged ("clean") can be
  // merged again only to no effect: its names are all there, and a clean
  // style loses none. Counting the times a style turns unclean tells when a
  // selector's elements may have changed in that respect.
  size_t turnedUnclean = 0;
  struct Answer {
    std::vector<html::Node*> nodes;
    // Names every node has, all of them clean, as long as turnedUnclean
    // stays `presentAt`: a list of only these names changes none of them.
    std::unordered_set<std::string_view> present;
    size_t presentAt = SIZE_MAX;
  };
  std::unordered_map<std::string_view, Answer> answers;
  size_t work = 0;  // elements queried and merged into, over all rules

  for (const CssRule& rule : rules) {
    if (rule.selector == "body" || !rule.props) continue;
    auto [it, fresh] = answers.try_emplace(rule.selector);
    Answer& answer = it->second;
    if (fresh) {
      if (auto selector = html::Selector::compile(rule.selector)) {
        answer.nodes = query(*selector, rule.selector, index, root, work);
      }
    }
    const CssProps* props = rule.props.get();
    // A stylesheet may repeat one selector list a million times, or set one
    // property for the same selector a million times over.
    if (answer.presentAt == turnedUnclean &&
        std::all_of(props->begin(), props->end(),
                    [&](const CssProp& p) { return answer.present.contains(p.name); })) {
      continue;
    }
    work += answer.nodes.size();
    if (work > kMaxMatchWork) {
      return std::unexpected(base::errorf(
          "apply theme styles: selectors match more than %zu elements in all", kMaxMatchWork));
    }
    bool allClean = true;
    for (html::Node* n : answer.nodes) {
      auto [s, first] = slot.try_emplace(n, touched.size());
      if (first) {
        touched.push_back({n, MergedStyle(html::getAttr(n, "style")), nullptr});
        total += touched.back().style.size();
      }
      Touched& t = touched[s->second];
      if (t.last == props && t.style.clean()) continue;
      const bool wasClean = t.style.clean();
      total -= t.style.size();
      t.style.merge(*props);
      total += t.style.size();
      t.last = props;
      if (wasClean && !t.style.clean()) ++turnedUnclean;
      allClean = allClean && t.style.clean();
      if (total > maxStyleBytes) {
        return std::unexpected(
            base::errorf("apply theme styles: inline styles exceed %zu bytes", maxStyleBytes));
      }
    }
    if (!allClean) {
      answer.present.clear();
      answer.presentAt = SIZE_MAX;
    } else {
      if (answer.presentAt != turnedUnclean) answer.present.clear();
      for (const CssProp& p : *props) answer.present.insert(p.name);
      answer.presentAt = turnedUnclean;
    }
  }
  for (Touched& t : touched) html::setAttr(t.node, "style", t.style.text());
  return {};
}

std::expected<std::string, base::Error> applyInlineStyles(std::string_view html,
                                                          const std::vector<CssRule>& rules) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return std::unexpected(doc.error());
  if (auto applied = applyInlineStyles(*doc, rules); !applied) {
    return std::unexpected(applied.error());
  }
  return html::renderFragment(*doc);
}

}  // namespace quillo::css
