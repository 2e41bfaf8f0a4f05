#include "html/noscript_text.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "html/gumbo_nodes.h"
#include "html/source_names.h"

namespace quillo::html {

bool isHtmlNoscript(const GumboNode* n) {
  return isElementNode(n) && n->v.element.tag == GUMBO_TAG_NOSCRIPT &&
         n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && n->v.element.original_tag.length > 0;
}

size_t startTagEnd(const GumboNode* n, const char* base) {
  const GumboStringPiece& tag = n->v.element.original_tag;
  return static_cast<size_t>(tag.data - base) + tag.length;
}

namespace {

// Cutting one noscript can change what follows it: a later noscript may turn
// out to be text (of a script, say), or text may turn out to be one. So the
// cuts are rounds of a fixed point: each parse keeps the cuts whose noscript
// it still finds, puts back the others, and adds cuts for the noscripts it
// finds anew, until a parse changes nothing. An input that has not settled
// within its rounds is taken as gumbo reads it, without cuts, so the cost
// stays a small multiple of one parse and no text is ever lost.

// All rounds together parse about this much text, and never fewer than 8 or
// more than 256 rounds: a short input may chain many noscripts, a long one
// must not cost much more than one parse.
constexpr size_t kNoscriptParseBudget = size_t{16} << 20;

size_t maxNoscriptRounds(size_t inputSize) {
  return std::clamp<size_t>(kNoscriptParseBudget / std::max<size_t>(inputSize, 1), 8, 256);
}

// Where the raw text of a noscript element ends: at the first "</noscript"
// followed by a tag-name terminator, or at the end of the input.
size_t rawTextEnd(std::string_view input, size_t from) {
  static constexpr std::string_view kName = "noscript";
  for (size_t i = input.find("</", from); i != std::string_view::npos;
       i = input.find("</", i + 1)) {
    size_t nameEnd = i + 2 + kName.size();
    if (nameEnd >= input.size()) break;
    bool same = true;
    for (size_t k = 0; k < kName.size() && same; ++k) {
      same = base::toAsciiLower(input[i + 2 + k]) == kName[k];
    }
    if (same && std::strchr("\t\n\f\r />", input[nameEnd]) != nullptr && input[nameEnd] != '\0') {
      return i;
    }
  }
  return input.size();
}

// Where the start tag's "<" is, past any stray "</>" the parser counts into
// its source text.
size_t startTagBegin(const GumboNode* n, const char* base) {
  std::string_view name = sourceTagName(n->v.element.original_tag);
  return static_cast<size_t>(name.data() - base) - 1;
}

// The contents of one noscript, [begin, end) in the original source.
struct Cut {
  size_t begin;
  size_t end;
  bool operator==(const Cut&) const = default;
};

// The source without the cut contents, and each contents under the offset
// where it was cut out. `cuts` are in order and do not overlap.
void applyCuts(std::string_view html, const std::vector<Cut>& cuts, NoscriptText& state) {
  state.input.clear();
  state.input.reserve(html.size());
  state.rawText.clear();
  size_t pos = 0;
  for (const Cut& c : cuts) {
    state.input.append(html.substr(pos, c.begin - pos));
    state.rawText.emplace(state.input.size(),
                          cleanText(html.substr(c.begin, c.end - c.begin), /*foldCase=*/false));
    pos = c.end;
  }
  state.input.append(html.substr(pos));
}

// The cuts a parse of the source without `cuts` asks for: one for each
// noscript it finds, in document order, the existing one where there is one.
std::vector<Cut> cutsAfter(const GumboTree& tree, std::string_view html, const NoscriptText& state,
                           const std::vector<Cut>& cuts) {
  const std::string_view input = cuts.empty() ? html : std::string_view(state.input);
  // Offsets in `input` back to the source: a position at or before the place
  // of a cut is unmoved by it.
  std::vector<std::pair<size_t, size_t>> shifts;  // cut place in `input`, removed up to it
  size_t removed = 0;
  for (const Cut& c : cuts) {
    removed += c.end - c.begin;
    shifts.emplace_back(c.begin - (removed - (c.end - c.begin)), removed);
  }
  auto toSource = [&](size_t at) {
    auto it = std::lower_bound(shifts.begin(), shifts.end(), std::pair<size_t, size_t>{at, 0});
    return at + (it == shifts.begin() ? 0 : std::prev(it)->second);
  };
  std::vector<std::pair<size_t, size_t>> found;  // where each start tag ends and begins
  forEachNode(tree.output->root, [&](const GumboNode* n) {
    if (!isHtmlNoscript(n)) return;
    found.emplace_back(toSource(startTagEnd(n, input.data())),
                       toSource(startTagBegin(n, input.data())));
  });
  std::sort(found.begin(), found.end());
  std::vector<Cut> next;
  for (auto [at, begin] : found) {
    // A noscript inside the text of an earlier one is only text.
    if (!next.empty() && begin < next.back().end) continue;
    auto kept = std::find_if(cuts.begin(), cuts.end(), [&](const Cut& c) { return c.begin == at; });
    next.push_back(kept != cuts.end() ? *kept : Cut{at, rawTextEnd(html, at)});
  }
  return next;
}

}  // namespace

GumboTree parseWithRawNoscript(std::string_view html, NoscriptText& state, bool& used) {
  GumboTree tree = parseWithGumbo(html);
  std::vector<Cut> cuts;
  const size_t maxRounds = maxNoscriptRounds(html.size());
  for (size_t round = 0; tree.output != nullptr; ++round) {
    std::vector<Cut> next = cutsAfter(tree, html, state, cuts);
    if (next == cuts) break;
    if (round + 1 >= maxRounds) {
      cuts.clear();
      tree = parseWithGumbo(html);
      break;
    }
    cuts = std::move(next);
    applyCuts(html, cuts, state);
    tree = parseWithGumbo(cuts.empty() ? html : std::string_view(state.input));
  }
  used = !cuts.empty();
  return tree;
}

}  // namespace quillo::html
