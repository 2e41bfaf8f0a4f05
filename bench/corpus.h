// The articles the benchmarks convert: the example article, the real
// project documents kept as test data, concatenations of them built to
// about 100 KB, 1 MB and 5 MB, and 1 MB made mostly of links, of tables and
// of code blocks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillo::bench {

struct Article {
  std::string name;      // short label used in benchmark names and file names
  std::string markdown;  // the whole text
};

// The example article first, then tests/data/articles/*.md by name. Aborts
// with a message when a file cannot be read: a benchmark without its inputs
// would measure nothing.
std::vector<Article> realArticles();

// Whole articles from `pool`, taken in turn and joined by a blank line, until
// the text reaches `targetBytes`. No article is cut, so every code fence and
// container block stays closed.
std::string concatenate(const std::vector<Article>& pool, size_t targetBytes);

// About `targetBytes` made mostly of one kind of block, from the words and
// code of `pool`: paragraphs of links, pipe tables, or the fenced code blocks
// of the articles (with their languages).
std::string linksDocument(const std::vector<Article>& pool, size_t targetBytes);
std::string tablesDocument(const std::vector<Article>& pool, size_t targetBytes);
std::string codeDocument(const std::vector<Article>& pool, size_t targetBytes);

// realArticles() followed by "synth-100k", "synth-1m", "synth-5m",
// "links-1m", "tables-1m" and "code-1m".
std::vector<Article> benchCorpus();

// Articles for the formula targets, measured as whole processes only:
// "formulas-1" (one formula), "formulas-100" (a hundred different inline and
// display formulas) and "formulas-repeat" (one formula written a hundred times).
std::vector<Article> formulaArticles();

// An article for the diagram targets, measured as a whole process only:
// "diagrams-3", three Mermaid diagrams of different kinds among paragraphs.
std::vector<Article> diagramArticles();

// A pair for the first code block's target, measured as whole processes
// only: "fence-python", a small article whose one fenced block names Python,
// and "fence-plain", the same article with the fence unnamed.
std::vector<Article> fenceArticles();

}  // namespace quillo::bench
