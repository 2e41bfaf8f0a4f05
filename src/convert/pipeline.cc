/*
 * Runs the stages in order, handing each one the article in the form its work asks for. Tree edits
 * can skip parsing entirely, and lenient tree edits fall back to the article's earlier text. Text
 * edits replace the text only when it actually changed.
 */
#include "convert/pipeline.h"

#include <utility>

namespace quillo::convert {
namespace {

std::expected<void, base::Error> editTree(html::Article& article, const Stage& stage,
                                          const EditTree& edit) {
  // Checking leavesText before anything else means that a text the stage would leave alone is
  // never parsed.
  if (stage.leavesText != nullptr) {
    auto text = article.text();
    if (!text) return std::unexpected(text.error());
    if (stage.leavesText(**text)) return {};
  }
  std::string before;  // what a lenient stage falls back to
  // The text is saved before the edit so that it can be put back if the edited tree cannot be
  // written.
  if (stage.lenient) {
    auto text = article.text();
    if (!text) return std::unexpected(text.error());
    before = **text;
  }
  auto tree = article.editTree();
  if (!tree) {
    if (stage.lenient) return {};
    return std::unexpected(tree.error());
  }
  if (auto done = edit(**tree); !done) return std::unexpected(done.error());
  // Calling text() here writes the edited tree. When that write fails, a lenient stage hands on
  // the earlier text instead.
  if (stage.lenient && !article.text()) article.setText(std::move(before));
  return {};
}

std::expected<void, base::Error> editText(html::Article& article, const EditText& edit) {
  auto text = article.text();
  if (!text) return std::unexpected(text.error());
  std::string changed = edit(**text);
  // Setting the text only when it changed keeps whatever tree the article already holds.
  if (changed != **text) article.setText(std::move(changed));
  return {};
}

std::expected<void, base::Error> readTree(html::Article& article, const ReadTree& read) {
  // Writing errors are errors; only the parser's refusal reads as no tree.
  if (auto text = article.text(); !text) return std::unexpected(text.error());
  auto tree = article.tree();
  read(tree ? *tree : nullptr);
  return {};
}

std::expected<void, base::Error> readText(html::Article& article, const ReadText& read) {
  auto text = article.text();
  if (!text) return std::unexpected(text.error());
  read(**text);
  return {};
}

std::expected<void, base::Error> runStage(html::Article& article, const Stage& stage) {
  if (const auto* edit = std::get_if<EditTree>(&stage.work)) return editTree(article, stage, *edit);
  if (const auto* edit = std::get_if<EditText>(&stage.work)) return editText(article, *edit);
  if (const auto* read = std::get_if<ReadTree>(&stage.work)) return readTree(article, *read);
  // ReadText is the only alternative left, so std::get cannot throw here once the other three are
  // ruled out.
  return readText(article, std::get<ReadText>(stage.work));
}

}  // namespace

std::expected<void, base::Error> runStages(html::Article& article, const std::vector<Stage>& stages,
                                           bool reference) {
  for (const Stage& stage : stages) {
    if (auto done = runStage(article, stage); !done) return done;
    if (reference) {
      if (auto written = article.forgetTree(); !written) return written;
    }
  }
  return {};
}

}  // namespace quillo::convert
