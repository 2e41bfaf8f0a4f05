// Selector compilation and matching. Only descendant combinators exist in
// our grammar, so whether a compound chain matches the ancestors of a node
// can be carried down the tree as "how many leading compounds are matched
// so far"; one walk then answers every node in linear time.
#include "html/selector.h"

#include <cstdint>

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
    if (pos_ < s_.size() && s_[pos_] != '.' && s_[pos_] != '#') {
      auto tag = parseIdent();
      if (!tag) return std::unexpected(tag.error());
      for (char& ch : *tag) ch = base::toAsciiLower(ch);
      c.tag = std::move(*tag);
      any = true;
    }
    while (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == '#')) {
      char kind = s_[pos_++];
      if (kind == '.') {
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

bool matchesCompound(const Selector::Compound& c, const Node* n) {
  if (!n->isElement()) return false;
  if (!c.tag.empty() && !tagEquals(n->data, c.tag)) return false;
  for (const std::string& id : c.ids) {
    const Attribute* a = findAttr(n, "id");
    if (a == nullptr || a->val != id) return false;
  }
  for (const std::string& cls : c.classes) {
    if (!hasClass(n, cls)) return false;
  }
  return true;
}

// How many leading ancestor compounds of `complex` stay matched below `n`,
// given `k` matched above it.
uint32_t advance(const Selector::Complex& complex, uint32_t k, const Node* n) {
  if (k + 1 < complex.size() && matchesCompound(complex[k], n)) return k + 1;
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

  Node* n = scope->firstChild();
  while (n != nullptr) {
    const uint32_t* above = rows.data() + rows.size() - width;
    if (n->isElement()) {
      for (size_t j = 0; j < width; ++j) {
        if (above[j] + 1 == group_[j].size() && matchesCompound(group_[j].back(), n)) {
          found.push_back(n);
          break;
        }
      }
      if (n->firstChild() != nullptr) {
        size_t base = rows.size() - width;
        rows.resize(rows.size() + width);
        for (size_t j = 0; j < width; ++j)
          rows[base + width + j] = advance(group_[j], rows[base + j], n);
        n = n->firstChild();
        continue;
      }
    }
    while (n != scope && n->nextSibling() == nullptr) {
      n = n->parent();
      if (n != scope) rows.resize(rows.size() - width);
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
