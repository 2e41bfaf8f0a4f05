// Applying rules one selector query at a time is what fixes the result (the
// first rule to set a property wins), but a hostile theme may hold a million
// selectors or declarations. So queries are answered from an index of the
// elements by tag, class and id when that is cheaper than a walk of the tree,
// answers are shared between equal selector texts, each element's style is
// merged incrementally and written once, and the total is bounded.
#include "css/inline_styles.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "css/element_index.h"
#include "html/selector.h"

namespace quillo::css {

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
        answer.nodes = index.query(*selector, work);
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

}  // namespace quillo::css
