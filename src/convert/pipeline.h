// The conversion as a table of stages over one article (html::Article). A
// stage names what it works on, the fragment tree or the HTML text, and the
// run hands it that form, parsing or writing the article only when the form
// at hand is not the one asked for. A tree stage has no text form of its
// own: given text, the run parses it, runs the stage and writes the tree.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "html/article.h"
#include "html/fragment.h"

namespace quillo::convert {

// Changes the tree; an error ends the conversion.
using EditTree = std::function<std::expected<void, base::Error>(html::FragmentDoc&)>;
// Rewrites the text. A text given back unchanged keeps the article's tree.
using EditText = std::function<std::string(std::string_view)>;
// Reads the tree of the article's text; nullptr when the parser refuses it.
using ReadTree = std::function<void(const html::FragmentDoc*)>;
// Reads the article's text.
using ReadText = std::function<void(std::string_view)>;

struct Stage {
  std::string_view name;
  std::variant<EditTree, EditText, ReadTree, ReadText> work;
  // EditTree only: true for a text on which the stage has nothing to do; such
  // a text is passed on as it stands, unparsed.
  bool (*leavesText)(std::string_view html) = nullptr;
  // EditTree only: a text the parser refuses is passed on as it stands, and
  // so is the text before the stage when the edited tree cannot be written.
  bool lenient = false;
};

// Runs `stages` in order on `article`; the first error ends the run.
//
// With `reference`, the tree is written out and dropped after every stage,
// so every tree stage parses the text the stage before it wrote: the plain
// stage-by-stage pipeline. Without, consecutive tree stages share one tree
// for as long as writing and parsing it would give that tree back
// (html::readsBack). The two give the same article, byte for byte.
std::expected<void, base::Error> runStages(html::Article& article, const std::vector<Stage>& stages,
                                           bool reference);

}  // namespace quillo::convert
