#include "html/markup_cost.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "html/elements.h"

namespace quillo::html {

namespace {

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether a new `name` start tag ends an open `other` element: the elements
// whose end tags may be left out, and those that cannot nest in themselves.
bool endsOpen(std::string_view name, std::string_view other) {
  if (other == "p") return closesParagraph(name);
  auto both = [&](std::initializer_list<std::string_view> group) {
    return oneOf(name, group) && oneOf(other, group);
  };
  return name == other
             ? oneOf(name, {"li", "a", "nobr", "button", "form", "option", "select", "td", "th",
                            "tr", "caption", "colgroup"})
             : (both({"dd", "dt"}) || both({"option", "optgroup"}) || both({"td", "th"}) ||
                both({"thead", "tbody", "tfoot"}) || both({"rb", "rt", "rtc", "rp"}) ||
                (name == "tr" && oneOf(other, {"td", "th"})));
}

// Where the text of a raw-text element ends: at "</name" or the input's end.
size_t skipRawText(std::string_view html, size_t from, std::string_view name) {
  for (size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
    if (i + 2 + name.size() > html.size()) break;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = base::toAsciiLower(html[i + 2 + k]) == name[k];
    if (same) return i;
  }
  return html.size();
}

struct Open {
  std::string name;
  bool foreign;
};

// End tags close the nearest open element of that name, and some start tags
// end an element left open a few levels up; searching only the top of the
// stack keeps the scan linear.
constexpr size_t kEndTagSearch = 64;
constexpr size_t kImpliedEndSearch = 8;

}  // namespace

MarkupCost measureMarkup(std::string_view html, size_t depthLimit) {
  MarkupCost cost;
  std::vector<Open> open;
  const size_t n = html.size();
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    ++i;
    if (i >= n) break;
    if (html[i] == '!' || html[i] == '?') {
      size_t end = html.find('>', i);
      i = end == std::string_view::npos ? n : end + 1;
      continue;
    }
    bool endTag = html[i] == '/';
    if (endTag) ++i;
    if (i >= n || !isAsciiAlpha(html[i])) continue;

    std::string name;
    while (i < n && !isTagSpace(html[i]) && html[i] != '/' && html[i] != '>') {
      if (name.size() < 32) name += base::toAsciiLower(html[i]);
      ++i;
    }
    size_t count = 0;
    bool selfClosing = false;
    while (i < n) {
      while (i < n && (isTagSpace(html[i]) || html[i] == '/')) {
        selfClosing = html[i] == '/';
        ++i;
      }
      if (i >= n || html[i] == '>') break;
      selfClosing = false;
      ++i;  // the first character of a name may be anything, '=' included
      while (i < n && !isTagSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') {
        ++i;
      }
      ++count;
      size_t j = i;
      while (j < n && isTagSpace(html[j])) ++j;
      if (j >= n || html[j] != '=') continue;
      i = j + 1;
      while (i < n && isTagSpace(html[i])) ++i;
      if (i < n && (html[i] == '"' || html[i] == '\'')) {
        size_t close = html.find(html[i], i + 1);
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        while (i < n && !isTagSpace(html[i]) && html[i] != '>') ++i;
      }
    }

    if (endTag) {
      size_t stop = open.size() > kEndTagSearch ? open.size() - kEndTagSearch : 0;
      for (size_t k = open.size(); k > stop; --k) {
        if (open[k - 1].name == name) {
          open.resize(k - 1);
          break;
        }
      }
      continue;
    }
    cost.attributeWork += count * count;
    cost.largestTag = std::max(cost.largestTag, count);
    const bool foreign = name == "svg" || name == "math" || (!open.empty() && open.back().foreign);
    if (name == "plaintext") break;  // everything after it is text
    if (readsTextToEndTag(name) && !foreign) {
      i = skipRawText(html, i, name);
      continue;
    }
    if (isParsedEmpty(name) || (foreign && selfClosing)) continue;
    if (!foreign) {
      // A heading ends only a heading that is the current element.
      if (isHeading(name) && !open.empty() && isHeading(open.back().name)) open.pop_back();
      // Otherwise the deepest match within reach ends, with what is above
      // it: a new list item also ends the paragraph open inside the last
      // one. The search stops at a table or cell, and a list item or
      // definition is only ended when no other block stands between (a
      // heading, say, keeps it open and the new one nests).
      const bool blockedBySpecial = oneOf(name, {"li", "dd", "dt"});
      const size_t stop = open.size() > kImpliedEndSearch ? open.size() - kImpliedEndSearch : 0;
      size_t keep = open.size();
      for (size_t k = open.size(); k > stop; --k) {
        const std::string& other = open[k - 1].name;
        if (endsOpen(name, other)) {
          keep = k - 1;
        } else if (isScopeBoundary(other) || (blockedBySpecial && isSpecialElement(other))) {
          break;
        }
      }
      open.resize(keep);
    }
    open.push_back(Open{std::move(name), foreign});
    cost.depth = std::max(cost.depth, open.size());
    if (cost.depth > depthLimit) break;
  }
  return cost;
}

}  // namespace quillo::html
