#include "config/yaml_reader.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "base/utf8.h"

namespace quillo::config {

namespace {

// Aliases copy the anchored node; this caps what a handful of aliases can
// make a small file expand to.
constexpr size_t kAliasNodeBudget = 100000;
// Far below the point where yaml-cpp gives up with an unhelpful message, and
// far above anything a settings file needs.
constexpr size_t kMaxDepth = 256;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";

bool allOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool isCoreFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// An integer too large for 64 bits is still a number; it becomes a float
// rather than turning into text.
Node integerNode(std::string_view digits, int base, bool negative) {
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
    if (!negative && magnitude <= kMaxPositive) return Node(static_cast<int64_t>(magnitude));
    if (negative && magnitude <= kMaxPositive + 1) {
      return Node(static_cast<int64_t>(0 - magnitude));
    }
  }
  double d = 0;
  for (char c : digits) {
    int v = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    d = d * base + v;
  }
  return Node(negative ? -d : d);
}

std::string markText(const YAML::Mark& mark) {
  if (mark.is_null()) return "";
  return base::format("line %d, column %d: ", mark.line + 1, mark.column + 1);
}

// A failure found while building the tree; thrown out of the event handler
// and caught around the parser.
struct BuildError {
  std::string text;
};

[[noreturn]] void fail(const YAML::Mark& mark, const std::string& what) {
  throw BuildError{markText(mark) + what};
}

Node typedScalar(const YAML::Mark& mark, const std::string& tag, const std::string& value) {
  if (tag == "?") return resolvePlainScalar(value);
  if (tag == kIntTag || tag == kFloatTag || tag == kBoolTag || tag == kNullTag) {
    Node node = resolvePlainScalar(value);
    if (tag == kNullTag && node.isNull()) return node;
    if (tag == kBoolTag && node.get<bool>()) return node;
    if (tag == kIntTag && node.get<int64_t>()) return node;
    if (tag == kFloatTag) {
      if (auto* i = node.get<int64_t>()) return Node(static_cast<double>(*i));
      if (node.get<double>()) return node;
    }
    // The value itself stays out of the message: it may be a secret. The tag
    // is shown in the short form the file uses (!!int).
    std::string shortTag = "!!" + tag.substr(std::string_view("tag:yaml.org,2002:").size());
    fail(mark, "the value cannot be read as " + shortTag);
  }
  // "!" (quoted or block scalars), !!str and tags we do not know: the text
  // as written.
  return Node(value);
}

class TreeBuilder : public YAML::EventHandler {
 public:
  std::optional<Node>& root() { return root_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (awaitingKey()) fail(mark, "a mapping key must not be empty or null");
    add(mark, Node(), anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (awaitingKey()) fail(mark, "an alias cannot be used as a mapping key");
    auto it = anchors_.find(anchor);
    // yaml-cpp rejects unknown anchors itself; what is left is an alias inside
    // the node its anchor names, which would be an endless structure.
    if (it == anchors_.end()) fail(mark, "an alias refers to a node that contains it");
    size_t cost = nodeCount(it->second);
    if (cost > kAliasNodeBudget - aliasNodes_) {
      fail(mark, "aliases expand to too many nodes");
    }
    aliasNodes_ += cost;
    add(mark, it->second, 0);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    if (awaitingKey()) {
      Frame& top = stack_.back();
      auto* map = top.node.get<Node::Mapping>();
      // Keys are kept as the text written: `1:` and "1": are the same key.
      if (map->contains(value)) fail(mark, "duplicate key " + base::quote(value));
      if (anchor != 0) anchors_[anchor] = typedScalar(mark, tag, value);
      top.key = value;
      return;
    }
    add(mark, typedScalar(mark, tag, value), anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, Node(Node::Sequence{}), anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, Node(Node::Mapping{}), anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    Node node;
    YAML::anchor_t anchor = 0;
    YAML::Mark mark;
    std::optional<std::string> key;  // mappings: the key whose value comes next
  };

  bool awaitingKey() const {
    return !stack_.empty() && stack_.back().node.isMapping() && !stack_.back().key;
  }

  void open(const YAML::Mark& mark, Node node, YAML::anchor_t anchor) {
    if (awaitingKey()) fail(mark, "a mapping key must be a scalar");
    if (stack_.size() >= kMaxDepth) {
      fail(mark, base::format("nesting deeper than %zu levels", kMaxDepth));
    }
    stack_.push_back(Frame{std::move(node), anchor, mark, std::nullopt});
  }

  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    add(frame.mark, std::move(frame.node), frame.anchor);
  }

  void add(const YAML::Mark&, Node node, YAML::anchor_t anchor) {
    if (anchor != 0) anchors_[anchor] = node;
    if (stack_.empty()) {
      root_ = std::move(node);
      return;
    }
    Frame& top = stack_.back();
    if (auto* seq = top.node.get<Node::Sequence>()) {
      seq->push_back(std::move(node));
      return;
    }
    (*top.node.get<Node::Mapping>())[*top.key] = std::move(node);
    top.key.reset();
  }

  std::vector<Frame> stack_;
  std::map<YAML::anchor_t, Node> anchors_;
  size_t aliasNodes_ = 0;
  std::optional<Node> root_;
};

// YAML allows only printable characters outside escapes; catching the rest
// here gives a binary file a clear message instead of a parser puzzle.
std::optional<std::string> checkCharacters(std::string_view text) {
  if (!base::isValidUtf8(text)) return "the file is not valid UTF-8 text";
  int line = 1;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\n') ++line;
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f) {
      return base::format("line %d: control character 0x%02x is not allowed", line, b);
    }
  }
  return std::nullopt;
}

}  // namespace

Node resolvePlainScalar(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Node();
  if (s == "true" || s == "True" || s == "TRUE") return Node(true);
  if (s == "false" || s == "False" || s == "FALSE") return Node(false);

  bool negative = !s.empty() && s[0] == '-';
  std::string_view unsigned_ = (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
  if (allOf(unsigned_, isDigit)) return integerNode(unsigned_, 10, negative);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s.substr(2), isOctal)) {
    return integerNode(s.substr(2), 8, false);
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s.substr(2), isHex)) {
    return integerNode(s.substr(2), 16, false);
  }
  if (isCoreFloat(s)) return Node(std::strtod(std::string(s).c_str(), nullptr));
  if (unsigned_ == ".inf" || unsigned_ == ".Inf" || unsigned_ == ".INF") {
    double inf = std::numeric_limits<double>::infinity();
    return Node(negative ? -inf : inf);
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    return Node(std::numeric_limits<double>::quiet_NaN());
  }
  return Node(std::string(s));
}

std::expected<Node, base::Error> parseYaml(std::string_view text) {
  if (auto bad = checkCharacters(text)) return std::unexpected(base::newError(*bad));
  std::istringstream in{std::string(text)};
  TreeBuilder builder;
  try {
    YAML::Parser parser(in);
    parser.HandleNextDocument(builder);
  } catch (const BuildError& e) {
    return std::unexpected(base::newError(e.text));
  } catch (const YAML::Exception& e) {
    return std::unexpected(base::newError(markText(e.mark) + e.msg));
  } catch (const std::exception& e) {
    return std::unexpected(base::newError(e.what()));
  }
  if (!builder.root()) return Node();
  return std::move(*builder.root());
}

}  // namespace quillo::config
