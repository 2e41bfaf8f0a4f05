// newFragmentDoc: gumbo's HTML5 fragment parse in a `body` context, copied
// into a tree we own and can edit; gumbo's own output is freed right away.
#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "html/fragment.h"
#include "html/input_chars.h"
#include "html/markup_cost.h"

namespace quillo::html {

namespace {

// Gumbo's memory, tracked block by block. It lets us (1) free a whole parse
// in one loop, where gumbo's own destroy recurses once per nesting level and
// overflows the stack on deep markup, and (2) stop a parse whose tree grows
// without bound: the HTML tree-building rules copy open formatting elements
// again and again, so some small inputs expand to gigabytes.
class GumboMemory {
 public:
  explicit GumboMemory(size_t limit) : limit_(limit) { head_.prev = head_.next = &head_; }
  ~GumboMemory() {
    for (Header* h = head_.next; h != &head_;) {
      Header* next = h->next;
      std::free(h);
      h = next;
    }
  }
  GumboMemory(const GumboMemory&) = delete;
  GumboMemory& operator=(const GumboMemory&) = delete;

  static void* allocate(void* self, size_t size) {
    auto* m = static_cast<GumboMemory*>(self);
    if (size > m->limit_ - m->live_) {
      // Gumbo cannot report a failed allocation; leave the parse. Every
      // block it made stays on our list and is freed with this object.
      std::longjmp(*m->escape_, 1);
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (h == nullptr) std::longjmp(*m->escape_, 1);
    h->size = size;
    h->prev = &m->head_;
    h->next = m->head_.next;
    m->head_.next->prev = h;
    m->head_.next = h;
    m->live_ += size;
    return h + 1;
  }

  static void deallocate(void* self, void* ptr) {
    if (ptr == nullptr) return;
    auto* m = static_cast<GumboMemory*>(self);
    Header* h = static_cast<Header*>(ptr) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    m->live_ -= h->size;
    std::free(h);
  }

  std::jmp_buf* escape_ = nullptr;

 private:
  // 32 bytes, so the block after it keeps malloc's 16-byte alignment.
  struct Header {
    Header* prev;
    Header* next;
    size_t size;
    size_t unused;
  };
  Header head_{};
  size_t limit_;
  size_t live_ = 0;
};

// One gumbo parse and the memory that holds it. `output` is null when the
// parse was stopped for growing past its memory limit.
struct GumboTree {
  std::unique_ptr<GumboMemory> memory;
  GumboOutput* output = nullptr;
};

// A parse may use this much more memory than its input before it is
// stopped; ordinary markup needs well under a tenth of it.
constexpr size_t kMemoryPerInputByte = 256;
constexpr size_t kMemoryBase = size_t{64} << 20;

// Kept free of objects with destructors: a longjmp leaves through it.
GumboOutput* runGumbo(const GumboOptions* options, std::string_view html, GumboMemory* memory) {
  std::jmp_buf escape;
  memory->escape_ = &escape;
  if (setjmp(escape) != 0) {
    memory->escape_ = nullptr;
    return nullptr;
  }
  GumboOutput* out = gumbo_parse_with_options(options, html.data(), html.size());
  memory->escape_ = nullptr;
  return out;
}

GumboTree parseWithGumbo(std::string_view html) {
  GumboTree tree;
  tree.memory = std::make_unique<GumboMemory>(kMemoryBase + kMemoryPerInputByte * html.size());
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboMemory::allocate;
  options.deallocator = &GumboMemory::deallocate;
  options.userdata = tree.memory.get();
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  // We never read the parse errors; recording them only costs memory on
  // badly broken input.
  options.max_errors = 0;
  tree.output = runGumbo(&options, html, tree.memory.get());
  return tree;
}

// Under a second of the parser's attribute comparisons (one tag of 10 000
// attributes). Real markup stays far below: a hundred thousand tags of
// twenty attributes each cost 4e7.
constexpr size_t kMaxAttributeWork = 100'000'000;

// The parser's work for each new block grows with the nesting depth: 10 000
// levels parse in a fraction of a second, 200 000 take many minutes. Real
// articles nest a few dozen levels.
constexpr size_t kMaxNesting = 10'000;

// Replaces what the tokenizer would: NUL, bytes that are not UTF-8 and the
// code points it refuses raw become U+FFFD, line breaks become line feeds.
// Upper-case ASCII is folded when asked.
std::string cleanText(std::string_view s, bool foldCase) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\0') {
      base::appendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    size_t len = base::utf8SequenceLength(s.substr(i));
    if (len == 0) {
      base::appendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    if (size_t next = i; replacedWhenRaw(base::decodeUtf8(s, next))) {
      base::appendUtf8(out, 0xFFFD);
      i += len;
      continue;
    }
    if (foldCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (len == 1) {
      out += c;
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

// The tag name as written in the source start tag ("<Foo bar>" gives "Foo").
// The parser's source text of a tag can begin with a stray "</>" that it
// skipped just before, so the name follows the first "<" or "</" that is
// followed by a letter, as a tag's opening always is.
std::string_view sourceTagName(const GumboStringPiece& tag) {
  std::string_view s(tag.data, tag.length);
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    size_t start = i + 1 + (s[i + 1] == '/' ? 1 : 0);
    char c = start < s.size() ? s[start] : '\0';
    if (s[i] == '<' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      s.remove_prefix(start);
      break;
    }
  }
  if (!s.empty() && s[0] == '<') s.remove_prefix(1);
  if (!s.empty() && s[0] == '/') s.remove_prefix(1);
  size_t end = s.find_first_of("\t\n\f\r />");
  return s.substr(0, end);
}

std::string tagName(const GumboElement& el) {
  std::string_view source = sourceTagName(el.original_tag);
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG && !source.empty()) {
    GumboStringPiece piece{source.data(), source.size()};
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
  }
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  return cleanText(source, /*foldCase=*/true);
}

const char* namespaceName(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG:
      return "svg";
    case GUMBO_NAMESPACE_MATHML:
      return "math";
    default:
      return "";
  }
}

// Two names the parser gets wrong are rebuilt from the source. It gives a
// name that begins with NUL as the empty text, though its tokenizer reads
// that NUL as U+FFFD like any other. And with its error list off (we keep
// none), a repeated name it drops runs on into the next name ("s s t" gives
// "st"). A name never holds blanks or "/", so the source text after the last
// of them is the name; what comes before is blanks, a stray "/" or the
// dropped name.
constexpr std::string_view kNameSeparators = "\t\n\f\r /";

bool nameFromSource(const GumboAttribute& a) {
  std::string_view source(a.original_name.data, a.original_name.length);
  return a.name[0] == '\0' || source.find_first_of(kNameSeparators) != std::string_view::npos;
}

std::string attrName(const GumboAttribute& a) {
  if (!nameFromSource(a)) return a.name;
  std::string_view source(a.original_name.data, a.original_name.length);
  size_t cut = source.find_last_of(kNameSeparators);
  return cleanText(cut == std::string_view::npos ? source : source.substr(cut + 1),
                   /*foldCase=*/true);
}

const char* attrNamespaceName(GumboAttributeNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return "xlink";
    case GUMBO_ATTR_NAMESPACE_XML:
      return "xml";
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return "xmlns";
    default:
      return "";
  }
}

bool isElementNode(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

bool isHtmlNoscript(const GumboNode* n) {
  return isElementNode(n) && n->v.element.tag == GUMBO_TAG_NOSCRIPT &&
         n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && n->v.element.original_tag.length > 0;
}

// Calls f(node) for every node below `top`, in document order, without recursion.
template <class F>
void forEachNode(const GumboNode* top, F&& f) {
  std::vector<const GumboNode*> stack;
  auto pushChildren = [&](const GumboNode* n) {
    if (!isElementNode(n)) return;
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    }
  };
  pushChildren(top);
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    f(n);
    pushChildren(n);
  }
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
      char c = input[i + 2 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kName[k];
    }
    if (same && std::strchr("\t\n\f\r />", input[nameEnd]) != nullptr && input[nameEnd] != '\0') {
      return i;
    }
  }
  return input.size();
}

// Our documents are parsed with scripting enabled, where a noscript element
// holds its source text verbatim; gumbo only parses with scripting disabled
// and builds markup inside it. So the source text of each noscript is cut
// out and the rest parsed again. Cutting one noscript can change what
// follows it: a later noscript may turn out to be text (of a script, say),
// or text may turn out to be one. So the cuts are rounds of a fixed point:
// each parse keeps the cuts whose noscript it still finds, puts back the
// others, and adds cuts for the noscripts it finds anew, until a parse
// changes nothing. An input that has not settled within its rounds is taken
// as gumbo reads it, without cuts, so the cost stays a small multiple of one
// parse and no text is ever lost.
struct NoscriptText {
  std::string input;                      // the source with noscript contents removed
  std::map<size_t, std::string> rawText;  // start-tag end offset in `input` -> contents
};

// All rounds together parse about this much text, and never fewer than 8 or
// more than 256 rounds: a short input may chain many noscripts, a long one
// must not cost much more than one parse.
constexpr size_t kNoscriptParseBudget = size_t{16} << 20;

size_t maxNoscriptRounds(size_t inputSize) {
  return std::clamp<size_t>(kNoscriptParseBudget / std::max<size_t>(inputSize, 1), 8, 256);
}

size_t startTagEnd(const GumboNode* n, const char* base) {
  const GumboStringPiece& tag = n->v.element.original_tag;
  return static_cast<size_t>(tag.data - base) + tag.length;
}

// Where the start tag's "<" is, past any stray "</>" the parser counts into
// its source text.
size_t startTagBegin(const GumboNode* n, const char* base) {
  std::string_view name = sourceTagName(n->v.element.original_tag);
  return static_cast<size_t>(name.data() - base) - 1;
}

// The namespace and name the parser gives `name` as an attribute of an SVG
// or MathML element. The parser adjusts such names ("xlink:href", "viewbox")
// from the name as read, so a name rebuilt from the source is adjusted by
// letting it read the name again on its own.
std::pair<std::string, std::string> foreignAttribute(GumboNamespaceEnum ns,
                                                     const std::string& name) {
  const std::string snippet = (ns == GUMBO_NAMESPACE_SVG ? "<svg " : "<math ") + name + ">";
  GumboTree tree = parseWithGumbo(snippet);
  if (tree.output != nullptr && tree.output->root->v.element.children.length > 0) {
    auto* el = static_cast<const GumboNode*>(tree.output->root->v.element.children.data[0]);
    if (isElementNode(el) && el->v.element.attributes.length > 0) {
      auto* a = static_cast<const GumboAttribute*>(el->v.element.attributes.data[0]);
      return {attrNamespaceName(a->attr_namespace), a->name};
    }
  }
  return {"", name};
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

void appendCopy(FragmentDoc& doc, Node* parent, const GumboNode* g, const NoscriptText* noscript,
                const char* base, std::vector<std::pair<const GumboNode*, Node*>>& stack) {
  switch (g->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: {
      // Adjacent character data is one text node in the standard's tree.
      // The parser's reference decoder overflows past 2^31 and can write
      // bytes that are not UTF-8 where U+FFFD belongs (in attribute values
      // too), so they are repaired here.
      Node* last = parent->lastChild();
      if (last != nullptr && last->isText()) {
        last->data += base::toValidUtf8(g->v.text.text);
      } else {
        appendChild(parent, textNode(doc, base::toValidUtf8(g->v.text.text)));
      }
      return;
    }
    case GUMBO_NODE_COMMENT:
      appendChild(parent, newComment(doc, g->v.text.text));
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& el = g->v.element;
      Node* n = newElement(doc, tagName(el));
      n->ns = namespaceName(el.tag_namespace);
      n->attrs.reserve(el.attributes.length);
      bool rebuilt = false;  // a name attrName had to rebuild may repeat another
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        rebuilt = rebuilt || nameFromSource(*a);
      }
      std::set<std::string> seen;
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        std::string name = attrName(*a);
        // The first of two equal names wins, as in the tokenizer.
        if (rebuilt && !seen.insert(name).second) continue;
        std::string ns = attrNamespaceName(a->attr_namespace);
        if (nameFromSource(*a) && el.tag_namespace != GUMBO_NAMESPACE_HTML) {
          std::tie(ns, name) = foreignAttribute(el.tag_namespace, name);
        }
        n->attrs.push_back(Attribute{std::move(ns), std::move(name), base::toValidUtf8(a->value)});
      }
      appendChild(parent, n);
      if (noscript != nullptr && isHtmlNoscript(g)) {
        auto it = noscript->rawText.find(startTagEnd(g, base));
        if (it != noscript->rawText.end()) {
          if (!it->second.empty()) appendChild(n, textNode(doc, it->second));
          return;
        }
      }
      for (unsigned i = el.children.length; i > 0; --i) {
        stack.emplace_back(static_cast<const GumboNode*>(el.children.data[i - 1]), n);
      }
      return;
    }
    case GUMBO_NODE_DOCUMENT:
      return;
  }
}

base::Error parseError(const base::Error& cause) {
  return base::wrap(cause, "parse html fragment");
}

}  // namespace

std::expected<void, base::Error> checkFragmentInput(std::string_view html) {
  // Gumbo counts positions in 32 bits.
  if (html.size() >= std::numeric_limits<unsigned int>::max()) {
    return std::unexpected(parseError(
        base::errorf("input of %zu bytes is larger than the parser accepts", html.size())));
  }
  const MarkupCost cost = measureMarkup(html, kMaxNesting);
  if (cost.attributeWork > kMaxAttributeWork) {
    return std::unexpected(
        parseError(base::errorf("too many attributes to parse (%zu in one tag)", cost.largestTag)));
  }
  if (cost.depth > kMaxNesting) {
    return std::unexpected(
        parseError(base::errorf("markup nested deeper than %zu elements", kMaxNesting)));
  }
  return {};
}

std::expected<FragmentDoc, base::Error> newFragmentDoc(std::string_view html) {
  if (auto checked = checkFragmentInput(html); !checked) return std::unexpected(checked.error());
  NoscriptText noscript;
  bool rewritten = false;
  GumboTree tree = parseWithRawNoscript(html, noscript, rewritten);
  if (tree.output == nullptr || tree.output->root == nullptr) {
    return std::unexpected(parseError(
        base::errorf("the markup of %zu bytes builds a tree larger than the %zu MB allowed for it",
                     html.size(), (kMemoryBase + kMemoryPerInputByte * html.size()) >> 20)));
  }
  const char* source = rewritten ? noscript.input.data() : html.data();

  FragmentDoc doc;
  std::vector<std::pair<const GumboNode*, Node*>> stack;
  const GumboVector& top = tree.output->root->v.element.children;
  for (unsigned i = top.length; i > 0; --i) {
    stack.emplace_back(static_cast<const GumboNode*>(top.data[i - 1]), doc.root());
  }
  while (!stack.empty()) {
    auto [g, parent] = stack.back();
    stack.pop_back();
    appendCopy(doc, parent, g, rewritten ? &noscript : nullptr, source, stack);
  }
  return doc;
}

}  // namespace quillo::html
