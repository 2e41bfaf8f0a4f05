/*
 * Builds the benchmark corpus: it reads the example article and the .md files under
 * tests/data/articles of QUILLO_SOURCE_DIR, then grows synthetic documents from them to a target
 * size. concatenate repeats whole articles. linksDocument and tablesDocument lay out the plain
 * words that proseWords picks from the articles, and codeDocument repeats the articles' fenced
 * blocks. Every grower appends whole pieces until the size is reached, so a result can pass its
 * target by up to one piece. A file that cannot be read ends the process with status 2. The
 * formula, diagram and fence articles are fixed texts built in code.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/file.h"

namespace quillo::bench {
namespace {

// Prints the error text from base::readFile and exits with 2.
std::string readOrDie(const std::string& path) {
  auto data = base::readFile(path);
  if (!data) {
    std::fprintf(stderr, "bench: %s\n", data.error().text().c_str());
    std::exit(2);
  }
  return std::move(*data);
}

// The words of the articles' prose, without Markdown punctuation.
std::vector<std::string> proseWords(const std::vector<Article>& pool) {
  std::vector<std::string> words;
  for (const Article& article : pool) {
    std::istringstream in(article.markdown);
    std::string word;
    while (in >> word) {
      // A word is kept only if every character is an ASCII letter. For example, "Hello" is kept,
      // while "Hello,", "**bold**" and any CJK text are dropped.
      bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
      if (plain) words.push_back(word);
    }
  }
  // The fallback keeps the modulo indexing in the callers from dividing by zero.
  if (words.empty()) words.push_back("word");
  return words;
}

// Calls `next(i)` for i = 0, 1, ... and appends what it returns until the
// text reaches `targetBytes`.
template <class Next>
std::string buildUpTo(size_t targetBytes, Next next) {
  std::string text;
  // The extra eighth allows for the last piece going past the target.
  text.reserve(targetBytes + targetBytes / 8);
  // The loop stops only once the size reaches the target. A target of 0 gives an empty string.
  for (size_t i = 0; text.size() < targetBytes; ++i) text += next(i);
  return text;
}

}  // namespace

std::string linksDocument(const std::vector<Article>& pool, size_t targetBytes) {
  std::vector<std::string> words = proseWords(pool);
  // Paragraph i uses words i*8 to i*8+7, cycling through the list. The index in each URL keeps
  // every link distinct; for example, i=2 and k=3 give index 19.
  return buildUpTo(targetBytes, [&](size_t i) {
    std::string paragraph;
    for (size_t k = 0; k < 8; ++k) {
      const std::string& word = words[(i * 8 + k) % words.size()];
      paragraph += "See [" + word + "](https://example.com/docs/" + word + "/" +
                   std::to_string(i * 8 + k) + ") and ";
    }
    return paragraph + "more.\n\n";
  });
}

std::string tablesDocument(const std::vector<Article>& pool, size_t targetBytes) {
  std::vector<std::string> words = proseWords(pool);
  return buildUpTo(targetBytes, [&](size_t i) {
    // The delimiter row gives the four columns default, left, right and centre alignment.
    std::string table = "| name | kind | value | note |\n| --- | :-- | --: | :-: |\n";
    for (size_t row = 0; row < 20; ++row) {
      // Each row takes four consecutive words. For example, i=1 and row=2 give w=88, so the row
      // uses words 88 to 91, modulo the word count.
      size_t w = (i * 20 + row) * 4;
      table += "| " + words[w % words.size()] + " | `" + words[(w + 1) % words.size()] + "` | " +
               std::to_string(w) + " | **" + words[(w + 2) % words.size()] + "** " +
               words[(w + 3) % words.size()] + " |\n";
    }
    return table + "\n";
  });
}

std::string codeDocument(const std::vector<Article>& pool, size_t targetBytes) {
  std::vector<std::string> blocks;
  for (const Article& article : pool) {
    std::istringstream in(article.markdown);
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
      // Only a line that starts with ``` at column 0 counts as a fence. The opening and closing
      // lines are both kept, so the language stays on the block.
      bool fence = line.rfind("```", 0) == 0;
      if (fence || inside) block += line + "\n";
      // A block is stored only when its closing fence is seen, so an unclosed block at the end of
      // an article is dropped.
      if (fence && inside) {
        blocks.push_back(block);
        block.clear();
      }
      if (fence) inside = !inside;
    }
  }
  if (blocks.empty()) blocks.push_back("```c\nint main(void) { return 0; }\n```\n");
  return buildUpTo(targetBytes, [&](size_t i) {
    // The "Step" paragraph between blocks keeps two fenced blocks from being adjacent.
    return "Step " + std::to_string(i) + ":\n\n" + blocks[i % blocks.size()] + "\n";
  });
}

std::vector<Article> realArticles() {
  // QUILLO_SOURCE_DIR must be defined when compiling.
  const std::string root = QUILLO_SOURCE_DIR;
  std::vector<Article> articles;
  articles.push_back({"example", readOrDie(root + "/examples/article.md")});
  std::vector<std::filesystem::path> files;
  // A missing directory makes directory_iterator throw rather than exit through readOrDie.
  for (const auto& entry : std::filesystem::directory_iterator(root + "/tests/data/articles")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  // Sorting by path keeps article order, and so benchmark order, the same from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    articles.push_back({file.stem().string(), readOrDie(file.string())});
  }
  return articles;
}

std::string concatenate(const std::vector<Article>& pool, size_t targetBytes) {
  std::string text;
  text.reserve(targetBytes + targetBytes / 8);
  // Articles are taken in turn, wrapping back to the first, until the size reaches the target.
  for (size_t i = 0; text.size() < targetBytes; i = (i + 1) % pool.size()) {
    // The blank-line separator goes only between articles, and it counts toward the size.
    if (!text.empty()) text += "\n\n";
    text += pool[i].markdown;
  }
  return text;
}

std::vector<Article> formulaArticles() {
  std::string hundred = "# 一百个公式\n\n";
  std::string repeated = "# 同一个公式\n\n";
  // n runs from 2 to 101. Every fourth paragraph, i = 0, 4, 8 and so on, is a display formula,
  // which gives 25 display and 75 inline formulas, each different through n. The repeated article
  // writes the same formula in all 100 paragraphs.
  for (int i = 0; i < 100; ++i) {
    std::string n = std::to_string(i + 2);
    if (i % 4 == 0) {
      hundred += "$$\n\\sum_{k=1}^{" + n + "} \\frac{k^2}{" + n + "+k} = \\int_0^{" + n + "} x^{" +
                 n + "}\\,dx\n$$\n\n";
    } else {
      hundred += "第 " + n + " 段：$x_{" + n + "} + y^{" + n + "} = \\sqrt{" + n + "}$ 成立。\n\n";
    }
    repeated += "第 " + n + " 段：$E = mc^2$ 成立。\n\n";
  }
  return {{"formulas-1", "# 一个公式\n\n质能方程 $E = mc^2$ 说明了质量与能量的关系。\n"},
          {"formulas-100", hundred},
          {"formulas-repeat", repeated}};
}

std::vector<Article> diagramArticles() {
  return {{"diagrams-3",
           "# 三张图\n\n请求的路径：\n\n```mermaid\nflowchart TD\n  A[浏览器] --> B{网关}\n"
           "  B -->|通过| C[服务]\n  B -->|拒绝| D[错误页]\n  C --> E[(数据库)]\n```\n\n"
           "一次登录：\n\n```mermaid\nsequenceDiagram\n  用户->>客户端: 输入密码\n"
           "  客户端->>服务器: 登录请求\n  服务器-->>客户端: 令牌\n```\n\n"
           "时间花在哪里：\n\n```mermaid\npie title 耗时\n  \"启动\" : 60\n"
           "  \"绘制\" : 30\n  \"其他\" : 10\n```\n"}};
}

std::vector<Article> fenceArticles() {
  // Both articles are identical apart from the language after the opening fence.
  auto article = [](const std::string& language) {
    return "# 一段代码\n\n下面的函数向人问好。\n\n```" + language +
           "\ndef greet(name):\n    \"\"\"Say hello.\"\"\"\n"
           "    return f\"Hello, {name}!\"  # 问好\n\nprint(greet(\"world\"))\n```\n\n"
           "它只做这一件事。\n";
  };
  return {{"fence-python", article("python")}, {"fence-plain", article("")}};
}

std::vector<Article> benchCorpus() {
  std::vector<Article> corpus = realArticles();
  // The synthetic documents are built from a copy of the real articles only, never from each
  // other.
  std::vector<Article> pool = corpus;
  // 100 << 10 is 102400 bytes, 1 << 20 is 1048576, and 5 << 20 is 5242880.
  corpus.push_back({"synth-100k", concatenate(pool, 100 << 10)});
  corpus.push_back({"synth-1m", concatenate(pool, 1 << 20)});
  corpus.push_back({"synth-5m", concatenate(pool, 5 << 20)});
  corpus.push_back({"links-1m", linksDocument(pool, 1 << 20)});
  corpus.push_back({"tables-1m", tablesDocument(pool, 1 << 20)});
  corpus.push_back({"code-1m", codeDocument(pool, 1 << 20)});
  return corpus;
}

}  // namespace quillo::bench
