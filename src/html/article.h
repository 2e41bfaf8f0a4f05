// One article on its way through the conversion: its HTML text, its fragment
// tree, or both. Stages that work on text and stages that work on the tree
// take whichever form they need; the article parses or writes only when the
// form asked for is not at hand, and keeps a tree only while it is exactly
// what parsing the article's text would give, so that a tree stage sees the
// same tree whether or not the text was written and read in between.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/error.h"
#include "html/fragment.h"

namespace quillo::html {

class Article {
 public:
  // The article as text.
  explicit Article(std::string text);
  // The article as the tree the parser builds from its text (which need not
  // be at hand): tree stages work on this tree as it is.
  explicit Article(FragmentDoc parsed);

  bool hasText() const { return text_.has_value(); }
  bool hasTree() const { return tree_.has_value(); }
  // True when the tree held is what parsing the article's text gives, so a
  // tree stage may use it without parsing. Held text and a held tree always
  // agree; a tree alone agrees until it is edited, and is checked again when
  // it is next written out.
  bool agree() const { return agree_; }

  // The article's text, written from the tree when only the tree is held.
  // Fails with renderFragment's error when the tree cannot be written.
  std::expected<const std::string*, base::Error> text();

  // The tree that parsing the article's text gives: the tree held when it
  // agrees, else a fresh parse of the text. Fails with newFragmentDoc's
  // error, or renderFragment's when a tree alone has to be written first.
  std::expected<const FragmentDoc*, base::Error> tree();

  // The same tree, to be changed: from now on the tree is the article, and
  // its text is written from it when next asked for.
  std::expected<FragmentDoc*, base::Error> editTree();

  // Replaces the article by `text`; any tree is dropped.
  void setText(std::string text);

  // Writes the tree out, if only the tree is held, and drops it, so that the
  // next tree stage parses the text afresh.
  std::expected<void, base::Error> forgetTree();

 private:
  std::optional<std::string> text_;
  std::optional<FragmentDoc> tree_;
  bool agree_ = false;
};

}  // namespace quillo::html
