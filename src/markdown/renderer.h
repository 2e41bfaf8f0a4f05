// The Markdown renderer: CommonMark with the GitHub tables, strikethrough,
// extended autolinks and task list items; raw HTML passes through unchanged,
// soft breaks become visible line breaks, fenced code is highlighted, and
// prose gets a space between CJK and ASCII letters or digits.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "html/fragment.h"
#include "markdown/highlighter.h"
#include "markdown/html_writer.h"

namespace quillo::markdown {

struct RenderOptions {
  WriterOptions writer;
  // spaceCJKProse on the parsed tree (cjk_spacing.h).
  bool cjkSpacing = true;
};

// What an article asks of the renderer beyond CommonMark and the GitHub
// extensions.
struct ArticleFeatures {
  bool formulas = false;  // TeX between dollar signs and ```math fences
  bool diagrams = false;  // ```mermaid fences marked for drawing
  ContainerColors containers = {};  // the theme's callout colours, for GitHub alerts
};

// The kind of the error for a footnote reference "[^label]" in prose whose
// label has no definition; callers answer it as invalid input.
extern const base::Error ErrUndefinedFootnote;

class Renderer {
 public:
  // The article configuration. `options` exists so the CommonMark
  // conformance test can compare plain CommonMark output.
  explicit Renderer(RenderOptions options = {});

  // The HTML fragment for `markdown`, block elements one after another with
  // no document wrapper. Failures read "markdown convert: <cause>". When
  // `skippedExtensions` is given, it receives the names of the extensions
  // ("table", "autolink") left off because the document would make them
  // too slow. A footnote reference without definition fails with
  // "footnote [^label] has no definition", of kind ErrUndefinedFootnote.
  std::expected<std::string, base::Error> markdownToHTML(
      std::string_view markdown, std::vector<std::string>* skippedExtensions = nullptr,
      ArticleFeatures features = {}) const;

  // The tree html::newFragmentDoc(markdownToHTML(markdown)) gives, with the
  // same errors and skipped extensions, built without parsing HTML where
  // the article allows; raw HTML the tree writer cannot place makes it
  // write the article as text and parse that, once. Each code block is
  // highlighted once either way, but for markup without raw HTML nested
  // past the tree writer's depth, which is highlighted again. `parsedHtml`, when given, tells which
  // way the tree was built.
  std::expected<html::FragmentDoc, base::Error> markdownToFragment(
      std::string_view markdown, std::vector<std::string>* skippedExtensions = nullptr,
      bool* parsedHtml = nullptr, ArticleFeatures features = {}) const;

 private:
  WriterOptions writerOptions(ArticleFeatures features) const;

  RenderOptions options_;
  // Highlighting loads its definitions on first use; that cache is the only
  // thing a conversion changes.
  mutable Highlighter highlighter_;
};

}  // namespace quillo::markdown
