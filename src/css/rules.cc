#include "css/rules.h"

#include <unordered_set>

#include "base/utf8.h"
#include "css/style_attribute.h"
#include "html/selector.h"

namespace quillo::css {

bool isSimpleSelector(std::string_view selector) {
  selector = base::trimSpace(selector);
  // A comma would make a group: the stylesheet reader has split lists already.
  if (selector.empty() || selector.find(',') != std::string_view::npos) return false;
  return html::Selector::compile(selector).has_value();
}

std::vector<CssRule> simpleRules(const std::vector<StyleRule>& stylesheet) {
  std::vector<CssRule> rules;
  for (const StyleRule& rule : stylesheet) {
    if (rule.declarations.empty()) continue;
    auto props = std::make_shared<CssProps>();
    props->reserve(rule.declarations.size());
    for (const Declaration& d : rule.declarations) {
      props->push_back({d.name, d.value, d.important});
    }
    for (const std::string& selector : rule.selectors) {
      std::string_view trimmed = base::trimSpace(selector);
      if (isSimpleSelector(trimmed)) rules.push_back({std::string(trimmed), props});
    }
  }
  return rules;
}

MergedStyle::MergedStyle(std::string_view current) { read(current); }

void MergedStyle::read(std::string_view current) {
  // A value that left a string or bracket open (the last one), or ended in
  // a backslash that escaped a line break now trimmed, would swallow the
  // declaration written after it.
  for (const StyleDeclaration& d : styleDeclarations(current)) add(d.name, closeOpenEnd(d.value));
}

bool MergedStyle::has(std::string_view name) const {
  if (names_.size() > kScanLimit) return index_.contains(name);
  const std::string_view text = text_;
  for (const auto& [offset, length] : names_) {
    if (text.substr(offset, length) == name) return true;
  }
  return false;
}

void MergedStyle::add(std::string_view name, std::string_view value) {
  if (has(name)) return;  // the first occurrence of a name wins
  clean_ = clean_ && name.find_first_of(";:") == std::string_view::npos &&
           value.find(';') == std::string_view::npos && base::trimSpace(name) == name &&
           base::trimSpace(value) == value;
  if (!names_.empty()) text_ += "; ";
  names_.emplace_back(text_.size(), name.size());
  text_ += name;
  text_ += ": ";
  text_ += value;
  if (names_.size() == kScanLimit + 1) {
    const std::string_view text = text_;
    for (const auto& [offset, length] : names_) index_.emplace(text.substr(offset, length));
  } else if (names_.size() > kScanLimit) {
    index_.emplace(name);
  }
}

void MergedStyle::merge(const CssProps& props) {
  // Merging starts from the written text; when that would not read back as
  // the same pairs, read it back for real.
  if (!clean_) {
    const std::string written = std::move(text_);
    text_.clear();
    names_.clear();
    index_.clear();
    clean_ = true;
    read(written);
  }
  for (const CssProp& p : props) add(p.name, p.value);
}

std::string mergeStyles(std::string_view current, const CssProps& props) {
  MergedStyle style(current);
  style.merge(props);
  return style.text();
}

}  // namespace quillo::css
