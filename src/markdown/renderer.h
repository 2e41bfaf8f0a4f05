// The Markdown renderer: CommonMark with the GitHub tables, strikethrough,
// extended autolinks and task list items; raw HTML passes through unchanged,
// soft breaks become visible line breaks, fenced code is highlighted.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "markdown/highlighter.h"
#include "markdown/html_writer.h"

namespace quillo::markdown {

class Renderer {
 public:
  // The article configuration. `options` exists so the CommonMark
  // conformance test can compare soft breaks in their plain form.
  explicit Renderer(WriterOptions options = {});

  // The HTML fragment for `markdown`, block elements one after another with
  // no document wrapper. Failures read "markdown convert: <cause>".
  std::expected<std::string, base::Error> markdownToHTML(std::string_view markdown) const;

 private:
  WriterOptions options_;
  // Highlighting loads its definitions on first use; that cache is the only
  // thing a conversion changes.
  mutable Highlighter highlighter_;
};

}  // namespace quillo::markdown
