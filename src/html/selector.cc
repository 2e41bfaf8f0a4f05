// Selector compilation and matching. Only descendant combinators exist in
// our grammar, so whether a compound chain matches the ancestors of a node
// can be carried down the tree as "how many leading compounds are matched
// so far"; one walk then answers every node in linear time. The walk also
// counts each element's place among its siblings, so that :nth-child costs
// nothing extra there (a lone `matches` counts the siblings before it).
#include "html/selector.h"

#include <cstdint>
#include <optional>

#include "base/ascii.h"

namespace quillo::html {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 0x80;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::expected<std::vector<Selector::Complex>, base::Error> parseGroup() {
    std::vector<Selector::Complex> group;
    while (true) {
      skipSpace();
      auto complex = parseComplex();
      if (!complex) return std::unexpected(complex.error());
      group.push_back(std::move(*complex));
      skipSpace();
      if (pos_ == s_.size()) return group;
      if (s_[pos_] != ',') return fail("unexpected character");
      ++pos_;
    }
  }

 private:
  std::expected<Selector::Complex, base::Error> parseComplex() {
    Selector::Complex complex;
    while (true) {
      auto compound = parseCompound();
      if (!compound) return std::unexpected(compound.error());
      complex.push_back(std::move(*compound));
      size_t before = pos_;
      skipSpace();
      if (pos_ == s_.size() || s_[pos_] == ',') return complex;
      if (pos_ == before) return fail("unsupported selector syntax");
    }
  }

  std::expected<Selector::Compound, base::Error> parseCompound() {
    Selector::Compound c;
    bool any = false;
    if (pos_ < s_.size() && s_[pos_] != '.' && s_[pos_] != '#' && s_[pos_] != ':') {
      auto tag = parseIdent();
      if (!tag) return std::unexpected(tag.error());
      for (char& ch : *tag) ch = base::toAsciiLower(ch);
      c.tag = std::move(*tag);
      any = true;
    }
    while (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == '#' || s_[pos_] == ':')) {
      char kind = s_[pos_++];
      if (kind == ':') {
        if (auto pseudo = parsePseudo(c); !pseudo) return std::unexpected(pseudo.error());
      } else if (kind == '.') {
        auto name = parseIdent();
        if (!name) return std::unexpected(name.error());
        c.classes.push_back(std::move(*name));
      } else {
        size_t start = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
        if (pos_ == start) return fail("expected a name after #");
        c.ids.emplace_back(s_.substr(start, pos_ - start));
      }
      any = true;
    }
    if (!any) return fail("expected a selector");
    return c;
  }

  // One of the positional pseudo-classes, after its colon.
  std::expected<void, base::Error> parsePseudo(Selector::Compound& c) {
    auto name = parseIdent();
    if (!name) return std::unexpected(name.error());
    std::string lower = base::asciiLower(*name);
    if (lower == "first-child") {
      c.nth.push_back({0, 1});
      return {};
    }
    if (lower == "last-child") {
      c.lastChild = true;
      return {};
    }
    if (lower != "nth-child" || pos_ >= s_.size() || s_[pos_] != '(') {
      return fail("unsupported pseudo-class");
    }
    size_t close = s_.find(')', pos_);
    if (close == std::string_view::npos) return fail("unclosed :nth-child(");
    auto nth = parseNth(s_.substr(pos_ + 1, close - pos_ - 1));
    if (!nth) return fail("malformed :nth-child argument");
    c.nth.push_back(*nth);
    pos_ = close + 1;
    return {};
  }

  // "odd", "even", "B", "An", "An+B", "An-B", "-n+B" with blanks around the
  // sign of B, as CSS writes them.
  static std::optional<Selector::Nth> parseNth(std::string_view arg) {
    std::string t;
    for (char ch : arg) t += base::toAsciiLower(ch);
    size_t i = 0, j = t.size();
    while (i < j && isSpace(t[i])) ++i;
    while (j > i && isSpace(t[j - 1])) --j;
    t = t.substr(i, j - i);
    if (t == "odd") return Selector::Nth{2, 1};
    if (t == "even") return Selector::Nth{2, 0};
    size_t p = 0;
    // Reads an optional sign and digits; `digits` tells whether any came.
    auto number = [&](int64_t& out, bool& digits) {
      int64_t sign = 1;
      if (p < t.size() && (t[p] == '+' || t[p] == '-')) sign = t[p++] == '-' ? -1 : 1;
      out = 0;
      digits = false;
      while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
        if (out > 1'000'000'000) return false;
        out = out * 10 + (t[p++] - '0');
        digits = true;
      }
      out *= sign;
      if (!digits) out = sign;  // "n", "+n", "-n"
      return true;
    };
    Selector::Nth nth{0, 0};
    int64_t first;
    bool digits;
    if (!number(first, digits)) return std::nullopt;
    if (p < t.size() && t[p] == 'n') {
      nth.a = first;
      ++p;
      while (p < t.size() && isSpace(t[p])) ++p;
      if (p == t.size()) return nth;
      if (t[p] != '+' && t[p] != '-') return std::nullopt;
      int64_t sign = t[p++] == '-' ? -1 : 1;
      while (p < t.size() && isSpace(t[p])) ++p;
      int64_t b;
      if (p == t.size() || t[p] == '+' || t[p] == '-' || !number(b, digits) || !digits) {
        return std::nullopt;
      }
      nth.b = sign * b;
    } else {
      if (!digits) return std::nullopt;
      nth.b = first;
    }
    if (p != t.size()) return std::nullopt;
    return nth;
  }

  // A CSS identifier without escapes: not starting with a digit, nor with a
  // hyphen followed by a digit.
  std::expected<std::string, base::Error> parseIdent() {
    size_t start = pos_;
    size_t i = pos_;
    if (i < s_.size() && s_[i] == '-') ++i;
    if (i >= s_.size()) return fail("expected an identifier");
    char c = s_[i];
    bool nameStart = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                     static_cast<unsigned char>(c) >= 0x80 || (c == '-' && i > start);
    if (!nameStart) return fail("expected an identifier");
    while (i < s_.size() && isNameChar(s_[i])) ++i;
    pos_ = i;
    return std::string(s_.substr(start, i - start));
  }

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }

  std::unexpected<base::Error> fail(const char* what) const {
    return std::unexpected(
        base::errorf("selector %s: %s at offset %zu", base::quote(s_).c_str(), what, pos_));
  }

  std::string_view s_;
  size_t pos_ = 0;
};

bool hasClass(const Node* n, std::string_view cls) {
  std::string_view list = getAttr(n, "class");
  size_t pos = 0;
  for (std::string_view name; !(name = nextClassName(list, pos)).empty();) {
    if (name == cls) return true;
  }
  return false;
}

bool tagEquals(std::string_view data, std::string_view tag) {
  if (data.size() != tag.size()) return false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (base::toAsciiLower(data[i]) != tag[i]) return false;
  }
  return true;
}

// The place of element `n` among the elements of its parent, from 1.
uint32_t elementIndex(const Node* n) {
  uint32_t index = 1;
  for (const Node* s = n->prevSibling(); s != nullptr; s = s->prevSibling()) {
    if (s->isElement()) ++index;
  }
  return index;
}

bool isLastElement(const Node* n) {
  for (const Node* s = n->nextSibling(); s != nullptr; s = s->nextSibling()) {
    if (s->isElement()) return false;
  }
  return true;
}

bool nthMatches(const Selector::Nth& nth, int64_t index) {
  if (nth.a == 0) return index == nth.b;
  const int64_t diff = index - nth.b;
  return diff % nth.a == 0 && diff / nth.a >= 0;
}

// `index` is the element's place among its siblings when the caller knows
// it, else 0.
bool matchesCompound(const Selector::Compound& c, const Node* n, uint32_t index = 0) {
  if (!n->isElement()) return false;
  if (!c.tag.empty() && !tagEquals(n->data, c.tag)) return false;
  for (const std::string& id : c.ids) {
    const Attribute* a = findAttr(n, "id");
    if (a == nullptr || a->val != id) return false;
  }
  for (const std::string& cls : c.classes) {
    if (!hasClass(n, cls)) return false;
  }
  if (c.lastChild && !isLastElement(n)) return false;
  if (!c.nth.empty()) {
    if (index == 0) index = elementIndex(n);
    for (const Selector::Nth& nth : c.nth) {
      if (!nthMatches(nth, index)) return false;
    }
  }
  return true;
}

// How many leading ancestor compounds of `complex` stay matched below `n`,
// given `k` matched above it.
uint32_t advance(const Selector::Complex& complex, uint32_t k, const Node* n, uint32_t index = 0) {
  if (k + 1 < complex.size() && matchesCompound(complex[k], n, index)) return k + 1;
  return k;
}

}  // namespace

std::expected<Selector, base::Error> Selector::compile(std::string_view text) {
  auto group = Parser(text).parseGroup();
  if (!group) return std::unexpected(group.error());
  Selector s;
  s.group_ = std::move(*group);
  return s;
}

std::vector<Node*> Selector::findAll(const Node* scope) const {
  std::vector<Node*> found;
  if (scope == nullptr || group_.empty()) return found;
  const size_t width = group_.size();

  // The matched-prefix counts for the children of `scope`, from its ancestors.
  std::vector<const Node*> chain;
  for (const Node* a = scope; a != nullptr; a = a->parent()) chain.push_back(a);
  // One row of counts per open level: row d holds the counts for children of
  // the node at depth d below `scope`.
  std::vector<uint32_t> rows(width, 0);
  for (size_t i = chain.size(); i > 0; --i) {
    for (size_t j = 0; j < width; ++j) rows[j] = advance(group_[j], rows[j], chain[i - 1]);
  }

  // The place among its siblings of the element last seen at each level.
  std::vector<uint32_t> places{0};
  Node* n = scope->firstChild();
  while (n != nullptr) {
    const uint32_t* above = rows.data() + rows.size() - width;
    if (n->isElement()) {
      const uint32_t place = ++places.back();
      for (size_t j = 0; j < width; ++j) {
        if (above[j] + 1 == group_[j].size() && matchesCompound(group_[j].back(), n, place)) {
          found.push_back(n);
          break;
        }
      }
      if (n->firstChild() != nullptr) {
        size_t base = rows.size() - width;
        rows.resize(rows.size() + width);
        for (size_t j = 0; j < width; ++j)
          rows[base + width + j] = advance(group_[j], rows[base + j], n, place);
        places.push_back(0);
        n = n->firstChild();
        continue;
      }
    }
    while (n != scope && n->nextSibling() == nullptr) {
      n = n->parent();
      if (n != scope) {
        rows.resize(rows.size() - width);
        places.pop_back();
      }
    }
    if (n == scope) break;
    n = n->nextSibling();
  }
  return found;
}

bool Selector::matches(const Node* node) const {
  if (node == nullptr || !node->isElement()) return false;
  std::vector<const Node*> chain;
  for (const Node* a = node->parent(); a != nullptr; a = a->parent()) chain.push_back(a);
  for (const Complex& complex : group_) {
    uint32_t k = 0;
    for (size_t i = chain.size(); i > 0; --i) k = advance(complex, k, chain[i - 1]);
    if (k + 1 == complex.size() && matchesCompound(complex.back(), node)) return true;
  }
  return false;
}

uint32_t Selector::specificity(const Complex& complex) {
  uint32_t ids = 0, classes = 0, types = 0;
  for (const Compound& c : complex) {
    ids += static_cast<uint32_t>(c.ids.size());
    classes += static_cast<uint32_t>(c.classes.size() + c.nth.size() + (c.lastChild ? 1 : 0));
    types += c.tag.empty() ? 0 : 1;
  }
  auto clamp = [](uint32_t v) { return v > 1023 ? 1023u : v; };
  return clamp(ids) << 20 | clamp(classes) << 10 | clamp(types);
}

std::string_view nextClassName(std::string_view list, size_t& pos) {
  while (pos < list.size() && isSpace(list[pos])) ++pos;
  size_t start = pos;
  while (pos < list.size() && !isSpace(list[pos])) ++pos;
  return list.substr(start, pos - start);
}

std::vector<Node*> find(const FragmentDoc& doc, std::string_view selector) {
  auto compiled = Selector::compile(selector);
  if (!compiled) return {};
  return compiled->findAll(fragmentRoot(doc));
}

}  // namespace quillo::html
