// The cascade as CSS defines it, written into `style` attributes: for each
// property of an element the declaration that wins is the important one,
// then the one of the more specific selector, then the later one; the
// element's own `style` attribute wins over them all.
//
// A hostile theme may hold a million selectors or declarations, so rules of
// one selector text are folded into one group before anything is matched
// (they share specificity and elements, so only each property's last
// declaration can win), queries are answered from an index of the elements
// by tag, class and id when that is cheaper than a walk of the tree, and
// both the matching and the cascading are bounded.
#include "css/inline_styles.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "css/element_index.h"
#include "html/selector.h"

namespace quillo::css {

namespace {

// A property's winning declaration within one selector group.
struct GroupDecl {
  const CssProp* prop;
  size_t order;       // where the winning declaration stands in the stylesheet
  size_t firstOrder;  // where the property first appears in the group
};

struct Group {
  std::string_view selector;
  std::vector<html::Node*> nodes;
  uint32_t specificity = 0;
  std::vector<GroupDecl> decls;
  std::unordered_map<std::string_view, size_t> byName;

  void add(const CssProp& prop, size_t order) {
    auto [it, fresh] = byName.try_emplace(prop.name, decls.size());
    if (fresh) {
      decls.push_back({&prop, order, order});
      return;
    }
    GroupDecl& held = decls[it->second];
    // Later wins, unless only the earlier one is important.
    if (prop.important || !held.prop->important) {
      held.prop = &prop;
      held.order = order;
    }
  }
};

// The cascade's order of two declarations for one property: true when `a`
// wins over `b`.
bool wins(const GroupDecl& a, uint32_t aSpec, const GroupDecl& b, uint32_t bSpec) {
  if (a.prop->important != b.prop->important) return a.prop->important;
  if (aSpec != bSpec) return aSpec > bSpec;
  return a.order > b.order;
}

}  // namespace

std::expected<void, base::Error> applyInlineStyles(html::FragmentDoc& doc,
                                                   const std::vector<CssRule>& rules,
                                                   size_t maxStyleBytes) {
  html::Node* root = html::fragmentRoot(doc);
  if (root == nullptr || rules.empty()) return {};

  // One group per selector text, in order of first appearance.
  std::vector<Group> groups;
  std::unordered_map<std::string_view, size_t> groupOf;
  size_t order = 0;
  for (const CssRule& rule : rules) {
    if (rule.selector == "body" || !rule.props) continue;
    auto [it, fresh] = groupOf.try_emplace(rule.selector, groups.size());
    if (fresh) {
      groups.emplace_back();
      groups.back().selector = rule.selector;
    }
    Group& group = groups[it->second];
    for (const CssProp& prop : *rule.props) group.add(prop, order++);
  }

  const ElementIndex index(root);
  size_t work = 0;  // elements queried and matched, over all selectors
  size_t cascadeWork = 0;
  for (Group& group : groups) {
    auto selector = html::Selector::compile(group.selector);
    if (!selector) continue;  // matches nothing
    for (const html::Selector::Complex& complex : selector->group()) {
      group.specificity = std::max(group.specificity, html::Selector::specificity(complex));
    }
    group.nodes = index.query(*selector, work);
    work += group.nodes.size();
    if (work > kMaxMatchWork) {
      return std::unexpected(base::errorf(
          "apply theme styles: selectors match more than %zu elements in all", kMaxMatchWork));
    }
    cascadeWork += group.nodes.size() * group.decls.size();
    if (cascadeWork > kMaxCascadeWork) {
      return std::unexpected(
          base::errorf("apply theme styles: declarations reach elements more than %zu times in all",
                       kMaxCascadeWork));
    }
  }

  // The groups matching each element, in stylesheet order; elements in the
  // order they were first matched (the order of the writes does not show).
  std::vector<std::pair<html::Node*, std::vector<uint32_t>>> touched;
  std::unordered_map<const html::Node*, size_t> slot;
  touched.reserve(index.elements());
  slot.reserve(index.elements());
  for (uint32_t g = 0; g < groups.size(); ++g) {
    for (html::Node* n : groups[g].nodes) {
      auto [s, first] = slot.try_emplace(n, touched.size());
      if (first) touched.emplace_back(n, std::vector<uint32_t>{});
      touched[s->second].second.push_back(g);
    }
  }

  struct Winner {
    const GroupDecl* decl;
    uint32_t specificity;
    size_t firstOrder;
  };
  std::vector<std::string> written;
  written.reserve(touched.size());
  size_t total = 0;
  std::vector<Winner> winners;
  std::unordered_map<std::string_view, size_t> winnerOf;
  CssProps props;
  for (const auto& [node, matched] : touched) {
    winners.clear();
    winnerOf.clear();
    for (uint32_t g : matched) {
      const Group& group = groups[g];
      for (const GroupDecl& d : group.decls) {
        auto [it, fresh] = winnerOf.try_emplace(d.prop->name, winners.size());
        if (fresh) {
          winners.push_back({&d, group.specificity, d.firstOrder});
          continue;
        }
        Winner& w = winners[it->second];
        w.firstOrder = std::min(w.firstOrder, d.firstOrder);
        if (wins(d, group.specificity, *w.decl, w.specificity)) {
          w.decl = &d;
          w.specificity = group.specificity;
        }
      }
    }
    // Properties stand in the order the stylesheet first names them.
    std::sort(winners.begin(), winners.end(),
              [](const Winner& a, const Winner& b) { return a.firstOrder < b.firstOrder; });
    props.clear();
    for (const Winner& w : winners) props.push_back({w.decl->prop->name, w.decl->prop->value});
    // The element's own declarations come first and win.
    MergedStyle style(html::getAttr(node, "style"));
    style.merge(props);
    total += style.size();
    if (total > maxStyleBytes) {
      return std::unexpected(
          base::errorf("apply theme styles: inline styles exceed %zu bytes", maxStyleBytes));
    }
    written.push_back(style.text());
  }
  for (size_t i = 0; i < touched.size(); ++i) {
    html::setAttr(touched[i].first, "style", written[i]);
  }
  return {};
}

}  // namespace quillo::css
