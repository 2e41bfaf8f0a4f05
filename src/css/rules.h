// Theme rules for inline styling: the rules taken from a parsed stylesheet
// whose selectors the matcher understands, and the merge of declarations
// into a `style` attribute.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "css/stylesheet.h"

namespace quillo::css {

// One declaration: its value without "!important", which `important`
// remembers for the cascade; a `style` attribute never carries the marker.
struct CssProp {
  std::string name;
  std::string value;
  bool important = false;
};

using CssProps = std::vector<CssProp>;

// One simple selector with the declarations of the stylesheet rule it came
// from. The rules made from one selector list share one declaration list, so
// a long selector list costs no copies.
struct CssRule {
  std::string selector;
  std::shared_ptr<const CssProps> props;
};

// True for selectors the matcher compiles: type, class and id selectors, the
// positional pseudo-classes :first-child, :last-child and :nth-child(),
// compounds of them and descendant combinators. Other pseudo-classes and
// pseudo-elements, ">", "+", "~", attribute selectors, "*" and the empty
// selector are refused.
bool isSimpleSelector(std::string_view selector);

// The rule list of a parsed stylesheet, in stylesheet order: for each style
// rule that has declarations, one CssRule per simple selector of its list.
std::vector<CssRule> simpleRules(const std::vector<StyleRule>& stylesheet);

// Merges `props` into the `style` attribute value `current`: the element's own
// declarations come first and win, then each property it lacks, the first of
// equal names winning. Written as "name: value" joined by "; ". The current
// value is read as styleDeclarations (style_attribute.h) reads it: a ";"
// inside url(), a string or brackets stays in its value, and a last value
// left open is closed before anything is written after it.
std::string mergeStyles(std::string_view current, const CssProps& props);

// The declarations of one `style` attribute under repeated merges: merge(a)
// then merge(b) leaves exactly what mergeStyles(mergeStyles(s, a), b) gives,
// but the text is read once and written once, so many rules merging into one
// element cost time linear in their declarations. It keeps copies of what it
// reads, never views: the attribute it was made from and the lists merged
// may change or go while it lives.
class MergedStyle {
 public:
  explicit MergedStyle(std::string_view current);

  void merge(const CssProps& props);
  // The declarations written as mergeStyles writes them.
  const std::string& text() const { return text_; }
  size_t size() const { return text_.size(); }
  // True while reading text() back would give the same pairs: no ";" in any
  // name or value, no ":" in a name, nothing to trim.
  bool clean() const { return clean_; }

 private:
  void read(std::string_view current);
  void add(std::string_view name, std::string_view value);
  bool has(std::string_view name) const;

  // A style holds a handful of declarations, so names are found by a scan;
  // only one grown past this many (a hostile theme) gets a hash index.
  static constexpr size_t kScanLimit = 16;

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // The merged declarations, written out as they are added.
  std::string text_;
  // Where each name stands in text_: offset and length.
  std::vector<std::pair<size_t, size_t>> names_;
  std::unordered_set<std::string, NameHash, std::equal_to<>> index_;
  bool clean_ = true;
};

}  // namespace quillo::css
