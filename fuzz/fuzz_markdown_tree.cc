// The fragment tree built straight from Markdown against the tree the HTML
// parser builds from the same article written as text: the errors, the
// skipped extensions, the serialisations and the trees node for node must
// all agree. The first byte picks the renderer (article or plain CommonMark,
// low bit) and whether container blocks are expanded first (next bit).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/fragment.h"
#include "markdown/containers.h"
#include "markdown/renderer.h"
#include "markdown/tree_difference.h"

namespace {

[[noreturn]] void differ(const char* what, std::string_view detail) {
  std::fprintf(stderr, "markdown tree differs: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  if (size == 0) return 0;
  static const markdown::Renderer article;
  static const markdown::Renderer plain({.writer = {.hardWraps = false}, .cjkSpacing = false});
  const markdown::Renderer& renderer = (data[0] & 1) != 0 ? plain : article;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 2) != 0)
    input = markdown::preprocessContainers(markdown::ContainerColors{}, input);

  std::vector<std::string> expectedSkips, skips;
  auto text = renderer.markdownToHTML(input, &expectedSkips);
  auto tree = renderer.markdownToFragment(input, &skips);
  if (skips != expectedSkips) differ("skipped extensions", "");
  if (!text) {
    if (tree) differ("tree built where the text fails", text.error().text());
    if (tree.error().text() != text.error().text()) differ("errors", tree.error().text());
    return 0;
  }
  auto expected = html::newFragmentDoc(*text);
  if (!expected) {
    if (tree) differ("tree built where the parser refuses", expected.error().text());
    if (tree.error().text() != expected.error().text()) differ("errors", tree.error().text());
    return 0;
  }
  if (!tree) differ("no tree where the parser builds one", tree.error().text());
  auto written = html::renderFragment(*tree);
  auto expectedText = html::renderFragment(*expected);
  if (written.has_value() != expectedText.has_value() || (written && *written != *expectedText)) {
    differ("serialisations",
           written.value_or("(error)") + "\n---\n" + expectedText.value_or("(error)"));
  }
  std::string difference = testing::treeDifference(tree->root(), expected->root());
  if (!difference.empty()) differ("trees", difference);
  return 0;
}
