// Writes every benchmark article to <dir>/<name>.md, so that whole-process
// runs read the same texts as the in-process benchmarks.
#include <cstdio>
#include <string>
#include <utility>

#include "base/file.h"
#include "corpus.h"

int main(int argc, char** argv) {
  // Exactly one argument, the output directory, is accepted; any other count prints usage and
  // exits with 2, apart from the 1 used for file errors.
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillo_bench_corpus DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The directory has to exist before any article is written there; a failure prints its error
  // text and ends with 1.
  if (auto made = quillo::base::makeDirs(dir, 0755); !made) {
    std::fprintf(stderr, "%s\n", made.error().text().c_str());
    return 1;
  }
  auto articles = quillo::bench::benchCorpus();
  // Formula, diagram and fence articles are appended after the benchmark corpus, in that order,
  // and files and output lines follow it.
  for (auto& article : quillo::bench::formulaArticles()) articles.push_back(std::move(article));
  for (auto& article : quillo::bench::diagramArticles()) articles.push_back(std::move(article));
  for (auto& article : quillo::bench::fenceArticles()) articles.push_back(std::move(article));
  for (const auto& article : articles) {
    std::string path = dir + "/" + article.name + ".md";
    // The first failed write stops the run, and files already written stay in place.
    if (auto written = quillo::base::writeFileAtomic(path, article.markdown, 0644); !written) {
      std::fprintf(stderr, "%s\n", written.error().text().c_str());
      return 1;
    }
    // Reports each article's name and Markdown size in bytes.
    std::printf("%s %zu\n", article.name.c_str(), article.markdown.size());
  }
  return 0;
}
