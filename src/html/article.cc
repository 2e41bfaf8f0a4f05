/*
 * Keeps an article's text and tree in step lazily. text() writes the text from the tree and checks
 * again whether an edited tree still agrees, tree() parses the text when no agreeing tree is held,
 * and editTree() marks the text stale. Each public method leaves at least one of the two forms
 * held.
 */
#include "html/article.h"

#include <utility>

#include "html/reparse.h"

namespace quillo::html {

Article::Article(std::string text) : text_(std::move(text)) {}

Article::Article(FragmentDoc parsed) : tree_(std::move(parsed)), agree_(true) {}

std::expected<const std::string*, base::Error> Article::text() {
  if (!text_) {
    auto written = renderFragment(*tree_);
    if (!written) return std::unexpected(written.error());
    text_ = std::move(*written);
    // An edited tree that would not read back as it is no longer stands for
    // the text: the next tree stage parses the text instead.
    if (!agree_ && !readsBack(fragmentRoot(*tree_), *text_)) {
      tree_.reset();
    } else {
      agree_ = true;
    }
  }
  // text_ is set on every path that reaches here: it was either held already or just written from
  // the tree.
  return &*text_;
}

std::expected<const FragmentDoc*, base::Error> Article::tree() {
  // An edited tree has to be written and checked first. text() may drop it, and the parse below
  // then runs.
  if (tree_ && !agree_) {
    if (auto written = text(); !written) return std::unexpected(written.error());
  }
  if (!tree_) {
    // *text_ is held here, either from the start or because text() just wrote it.
    auto parsed = newFragmentDoc(*text_);
    if (!parsed) return std::unexpected(parsed.error());
    tree_ = std::move(*parsed);
    agree_ = true;
  }
  return &*tree_;
}

std::expected<FragmentDoc*, base::Error> Article::editTree() {
  if (auto held = tree(); !held) return std::unexpected(held.error());
  // tree() has made sure a tree is held before the text it came from is dropped.
  text_.reset();
  agree_ = false;
  return &*tree_;
}

void Article::setText(std::string text) {
  text_ = std::move(text);
  tree_.reset();
  agree_ = false;
}

std::expected<void, base::Error> Article::forgetTree() {
  if (auto written = text(); !written) return std::unexpected(written.error());
  tree_.reset();
  agree_ = false;
  return {};
}

}  // namespace quillo::html
