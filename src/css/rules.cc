#include "css/rules.h"

#include <unordered_set>

#include "base/utf8.h"

namespace quillo::css {

bool isSimpleSelector(std::string_view selector) {
  selector = base::trimSpace(selector);
  if (selector.empty()) return false;
  return selector.find_first_of(":@>+~[*") == std::string_view::npos;
}

std::vector<CssRule> simpleRules(const std::vector<StyleRule>& stylesheet) {
  std::vector<CssRule> rules;
  for (const StyleRule& rule : stylesheet) {
    if (rule.declarations.empty()) continue;
    auto props = std::make_shared<CssProps>();
    props->reserve(rule.declarations.size());
    for (const Declaration& d : rule.declarations) props->push_back({d.name, d.value});
    for (const std::string& selector : rule.selectors) {
      std::string_view trimmed = base::trimSpace(selector);
      if (isSimpleSelector(trimmed)) rules.push_back({std::string(trimmed), props});
    }
  }
  return rules;
}

std::string mergeStyles(std::string_view current, const CssProps& props) {
  struct Kv {
    std::string_view k;
    std::string_view v;
  };
  std::vector<Kv> list;
  std::unordered_set<std::string_view> seen;
  size_t start = 0;
  while (start <= current.size() && !current.empty()) {
    size_t end = current.find(';', start);
    if (end == std::string_view::npos) end = current.size();
    std::string_view piece = base::trimSpace(current.substr(start, end - start));
    start = end + 1;
    size_t colon = piece.find(':');
    if (piece.empty() || colon == std::string_view::npos) continue;
    std::string_view name = base::trimSpace(piece.substr(0, colon));
    if (seen.insert(name).second) list.push_back({name, base::trimSpace(piece.substr(colon + 1))});
  }
  for (const CssProp& p : props) {
    if (seen.insert(p.name).second) list.push_back({p.name, p.value});
  }
  std::string out;
  for (const Kv& kv : list) {
    if (!out.empty()) out += "; ";
    out.append(kv.k);
    out += ": ";
    out.append(kv.v);
  }
  return out;
}

}  // namespace quillo::css
