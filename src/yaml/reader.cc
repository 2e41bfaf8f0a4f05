/*
 * Reads YAML text into Node trees. read first checks the raw bytes, then drives yaml-cpp's parser,
 * whose events go to TreeBuilder. TreeBuilder keeps a stack of open collections and types each
 * scalar through scalar.h. It records anchored nodes and reuses them for aliases, charging their
 * expanded size against the alias budget. A rule broken while building throws BuildFailure out of
 * the parser's callbacks; read catches that and yaml-cpp's own exceptions and returns each one as
 * a ReadError.
 */
#include "yaml/reader.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <map>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "yaml/scalar.h"

namespace quillo::yaml {

namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

Mark markOf(const YAML::Mark& mark) {
  if (mark.is_null()) return Mark{};
  return Mark{mark.line + 1, mark.column + 1};
}

// A failure found while building the tree; thrown out of the event handler,
// which has no other way to stop the parser, and caught around it.
struct BuildFailure {
  base::Error error;
};

template <class... Args>
[[noreturn]] void fail(Args&&... args) {
  throw BuildFailure{base::makeError<ReadError>(std::forward<Args>(args)...)};
}

// The kind an explicit core tag asks for, or nothing for other tags.
std::optional<Kind> coreTagKind(std::string_view tag) {
  // Only the full core prefix is matched, so !!str and every other tag give nothing and
  // typedScalar keeps Kind::kText.
  if (!tag.starts_with(kCoreTagPrefix)) return std::nullopt;
  std::string_view name = tag.substr(kCoreTagPrefix.size());
  if (name == "null") return Kind::kNull;
  if (name == "bool") return Kind::kBool;
  if (name == "int") return Kind::kInt;
  if (name == "float") return Kind::kFloat;
  return std::nullopt;
}

Node typedScalar(const YAML::Mark& at, const std::string& tag, const std::string& text) {
  Mark mark = markOf(at);
  // "?" is a plain scalar; "!" a quoted or block one; !!str and tags we do
  // not know leave the text as written.
  Kind kind = Kind::kText;
  if (tag == "?") {
    kind = plainKind(text);
  } else if (auto wanted = coreTagKind(tag)) {
    Kind plain = plainKind(text);
    // An integer text may carry !!float ("!!float 3" becomes 3.0), but any other disagreement
    // fails: "!!int abc" reports "the value cannot be read as !!int".
    if (plain != *wanted && !(*wanted == Kind::kFloat && plain == Kind::kInt)) {
      // The tag in the short form the file uses (!!int).
      std::string shortTag = "!!" + tag.substr(kCoreTagPrefix.size());
      fail(Problem::kTagMismatch, mark, "the value cannot be read as " + shortTag, tag, text);
    }
    kind = *wanted;
  }
  // The kind has already been checked against the text, so the only remaining failure is a
  // hexadecimal or octal integer over kMaxConvertedDigits.
  auto value = scalarValue(text, kind);
  if (!value) {
    fail(
        Problem::kIntegerTooLong, mark,
        base::format("a hexadecimal or octal integer longer than %zu digits", kMaxConvertedDigits));
  }
  return Node::scalar(kind, mark, text, std::move(*value));
}

// Receives the parser's events in document order. stack_ holds one Frame per open collection, and
// add puts each finished node into the top frame or makes it the root. In a mapping frame, a
// scalar that arrives while no key is held becomes the key, and the next node becomes its value.
class TreeBuilder : public YAML::EventHandler {
 public:
  explicit TreeBuilder(const Limits& limits) : limits_(limits) {}

  std::optional<Node>& root() { return root_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (awaitingKey()) {
      // This covers both a `~` key and an empty key, since both reach the handler as a null event.
      fail(Problem::kNullKey, markOf(mark), "a mapping key must not be empty or null");
    }
    add(Node::scalar(Kind::kNull, markOf(mark), "", Node::Value()), anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (awaitingKey()) {
      fail(Problem::kAliasKey, markOf(mark), "an alias cannot be used as a mapping key");
    }
    // A node enters anchors_ only when add receives it, which for a collection happens at close.
    // An alias inside its own anchor's collection therefore finds nothing here.
    auto it = anchors_.find(anchor);
    // yaml-cpp rejects unknown anchors itself; what is left is an alias inside
    // the node its anchor names, which would be an endless structure.
    if (it == anchors_.end()) {
      fail(Problem::kSelfAlias, markOf(mark), "an alias refers to a node that contains it");
    }
    const Node& named = it->second;
    // Compared against the remaining budget, so the sum never overflows, and aliasNodes_ never
    // exceeds the limit, so the subtraction never wraps. With the default 100000, a 40000-node
    // anchor passes twice (40000 <= 100000, then 40000 <= 60000) and fails on the third use (40000
    // > 20000).
    if (named.expandedSize() > limits_.aliasNodes - aliasNodes_) {
      fail(Problem::kTooManyAliasNodes, markOf(mark), "aliases expand to too many nodes");
    }
    aliasNodes_ += named.expandedSize();
    // An alias's collections count from where it is used: the current stack depth plus the named
    // node's height must stay within kMaxDepth.
    if (stack_.size() + named.height() > kMaxDepth) tooDeep(mark);
    // Anchor 0 is passed because an alias carries no anchor of its own; the stored node itself is
    // added, so it is shared, not rebuilt.
    add(named, 0);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    Node node = typedScalar(mark, tag, value);
    if (awaitingKey()) {
      Frame& top = stack_.back();
      // Keys are kept as the text written: `1:` and "1": are the same key.
      if (!top.keys.insert(value).second) {
        fail(Problem::kDuplicateKey, markOf(mark), "duplicate key " + base::quote(value), value);
      }
      // An anchored key is recorded so that a later alias in value position can reuse it; an alias
      // used as a key fails above.
      if (anchor != 0) anchors_[anchor] = node;
      top.key = std::move(node);
      return;
    }
    add(std::move(node), anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, Kind::kSequence, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, Kind::kMapping, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    Kind kind;
    Mark mark;
    YAML::anchor_t anchor = 0;
    std::vector<Node> items;
    std::vector<Entry> entries;
    std::unordered_set<std::string> keys;
    std::optional<Node> key;  // mappings: the key whose value comes next
  };

  bool awaitingKey() const {
    return !stack_.empty() && stack_.back().kind == Kind::kMapping && !stack_.back().key;
  }

  [[noreturn]] static void tooDeep(const YAML::Mark& mark) {
    fail(Problem::kTooDeep, markOf(mark),
         base::format("nesting deeper than %zu levels", kMaxDepth));
  }

  void open(const YAML::Mark& mark, Kind kind, YAML::anchor_t anchor) {
    if (awaitingKey()) fail(Problem::kKeyNotScalar, markOf(mark), "a mapping key must be a scalar");
    // Depth is checked before the push, so stack_ never holds more than kMaxDepth frames.
    if (stack_.size() >= kMaxDepth) tooDeep(mark);
    stack_.push_back(Frame{kind, markOf(mark), anchor, {}, {}, {}, std::nullopt});
  }

  void close() {
    // The frame is moved out before pop_back; add then gives the finished node to the new top of
    // the stack, which is the parent frame.
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Node node = frame.kind == Kind::kSequence ? Node::sequence(frame.mark, std::move(frame.items))
                                              : Node::mapping(frame.mark, std::move(frame.entries));
    add(std::move(node), frame.anchor);
  }

  void add(Node node, YAML::anchor_t anchor) {
    if (anchor != 0) anchors_[anchor] = node;
    if (stack_.empty()) {
      root_ = std::move(node);
      return;
    }
    Frame& top = stack_.back();
    if (top.kind == Kind::kSequence) {
      top.items.push_back(std::move(node));
      return;
    }
    // This point is reached only for a mapping value, so top.key is set: every event in key
    // position either fails or, in OnScalar, stores the key and returns. Resetting it makes the
    // next node a key again.
    top.entries.push_back(Entry{std::move(*top.key), std::move(node)});
    top.key.reset();
  }

  Limits limits_;
  std::vector<Frame> stack_;
  std::map<YAML::anchor_t, Node> anchors_;
  // The running total of expanded sizes charged by aliases.
  size_t aliasNodes_ = 0;
  std::optional<Node> root_;
};

// YAML allows only printable characters outside escapes; catching the rest
// here gives a binary file a clear message instead of a parser puzzle.
std::optional<base::Error> checkCharacters(std::string_view text) {
  // UTF-8 is validated first, so the loop below only sees well-formed text. The bytes of a
  // multibyte character are all 0x80 or above and never match the control test.
  if (!base::isValidUtf8(text)) {
    return base::makeError<ReadError>(Problem::kNotUtf8, Mark{},
                                      "the file is not valid UTF-8 text");
  }
  int line = 1;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\n') ++line;
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f) {
      return base::makeError<ReadError>(Problem::kControlCharacter, Mark{line, 0},
                                        base::format("control character 0x%02x is not allowed", b));
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<Node, base::Error> read(std::string_view text, const Limits& limits) {
  if (auto bad = checkCharacters(text)) return std::unexpected(*bad);
  // The text is copied because istringstream needs a string of its own.
  std::istringstream in{std::string(text)};
  TreeBuilder builder(limits);
  try {
    YAML::Parser parser(in);
    // Only the first document is parsed; any later documents in the text are never read.
    parser.HandleNextDocument(builder);
  } catch (const BuildFailure& e) {
    return std::unexpected(e.error);
  } catch (const YAML::Exception& e) {
    return std::unexpected(base::makeError<ReadError>(Problem::kSyntax, markOf(e.mark), e.msg));
  } catch (const std::exception& e) {
    return std::unexpected(base::makeError<ReadError>(Problem::kSyntax, Mark{}, e.what()));
  }
  // An empty text or document produces no root, and the result is the null Node.
  if (!builder.root()) return Node();
  return std::move(*builder.root());
}

}  // namespace quillo::yaml
