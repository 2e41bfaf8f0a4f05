#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/file.h"

namespace quillo::bench {
namespace {

std::string readOrDie(const std::string& path) {
  auto data = base::readFile(path);
  if (!data) {
    std::fprintf(stderr, "bench: %s\n", data.error().text().c_str());
    std::exit(2);
  }
  return std::move(*data);
}

}  // namespace

std::vector<Article> realArticles() {
  const std::string root = QUILLO_SOURCE_DIR;
  std::vector<Article> articles;
  articles.push_back({"example", readOrDie(root + "/examples/article.md")});
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/tests/data/articles")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    articles.push_back({file.stem().string(), readOrDie(file.string())});
  }
  return articles;
}

std::string concatenate(const std::vector<Article>& pool, size_t targetBytes) {
  std::string text;
  text.reserve(targetBytes + targetBytes / 8);
  for (size_t i = 0; text.size() < targetBytes; i = (i + 1) % pool.size()) {
    if (!text.empty()) text += "\n\n";
    text += pool[i].markdown;
  }
  return text;
}

std::vector<Article> benchCorpus() {
  std::vector<Article> corpus = realArticles();
  std::vector<Article> pool = corpus;
  corpus.push_back({"synth-100k", concatenate(pool, 100 << 10)});
  corpus.push_back({"synth-1m", concatenate(pool, 1 << 20)});
  corpus.push_back({"synth-5m", concatenate(pool, 5 << 20)});
  return corpus;
}

}  // namespace quillo::bench
