/*
 * Parses CSS text into style rules, each a list of selector strings with the declarations of its
 * block, or fails with an error naming the position. run() walks the top level, skipping at-rules
 * whole and reading each qualified rule's prelude up to its "{". parseBlock() then reads the
 * declarations. Both lean on collect(), which reads one item with brackets balanced and reports
 * which kind of stop ended it. A single pushed-back token lets a caller peek at an item's first
 * token and hand it on to collect().
 */
#include "css/stylesheet.h"

#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"
#include "css/tokenizer.h"

namespace quillo::css {

namespace {

bool isBlank(TokenKind k) { return k == TokenKind::kWhitespace || k == TokenKind::kComment; }

using base::equalsIgnoreAsciiCase;

// Why `collect` stopped.
enum class Stop {
  kEnd,         // end of input at the top level of the item
  kSemicolon,   // ";" at the top level (consumed)
  kOpenBrace,   // "{" at the top level (consumed), when asked to stop there
  kAfterBlock,  // a "{...}" block at the top level has just closed
  kCloseBrace,  // "}" closing the enclosing block (consumed)
};

// The flags combine per caller. run() reads preludes and skips at-rules, parseBlock() reads and
// skips items; with no flag set, only the end of input or a bracket error stops collect().
struct CollectMode {
  bool stopAtSemicolon = false;
  bool stopAtOpenBrace = false;  // a rule's selector: the block is the caller's
  bool stopAfterBlock = false;   // at-rules and skipped items end with their block
  bool insideBlock = false;      // a top-level "}" closes the enclosing block
};

// One use per text: run() consumes the tokenizer, so a Parser cannot be run twice.
class Parser {
 public:
  // Members are initialised in declaration order, so text_ already holds the moved text when
  // tokenizer_ is built from it.
  explicit Parser(std::string text) : text_(std::move(text)), tokenizer_(text_) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  std::expected<std::vector<StyleRule>, base::Error> run();

 private:
  // Only one token can wait in pushedBack_; every caller pushes back once and then calls
  // collect(), which takes it first.
  std::expected<Token, base::Error> next() {
    if (pushedBack_) {
      Token t = *pushedBack_;
      pushedBack_.reset();
      return t;
    }
    return tokenizer_.next();
  }
  void pushBack(Token t) { pushedBack_ = t; }

  std::expected<Stop, base::Error> collect(const CollectMode& mode, std::vector<Token>* out);
  std::expected<void, base::Error> parseBlock(size_t blockStart, std::vector<Declaration>& decls);
  std::expected<Declaration, base::Error> makeDeclaration(const std::vector<Token>& tokens) const;
  std::vector<std::string> splitSelectors(const std::vector<Token>& tokens) const;
  std::string joinText(const std::vector<Token>& tokens, size_t from, size_t to) const;

  std::string_view slice(const Token& t) const {
    return std::string_view(text_).substr(t.begin, t.end - t.begin);
  }
  base::Error errorAt(const std::string& what, size_t offset) const {
    return base::errorf("%s at %s", what.c_str(), describePosition(text_, offset).c_str());
  }

  std::string text_;
  Tokenizer tokenizer_;
  std::optional<Token> pushedBack_;
  // Set by collect() when it stops at a top-level "{", so an unterminated block is reported where
  // it opened.
  size_t openBraceAt_ = 0;  // where the last rule's block began
};

// Reads component values up to the end of one item, keeping brackets
// balanced with an explicit stack (no recursion, so nesting depth costs only
// memory). Tokens go to `out` when it is given.
std::expected<Stop, base::Error> Parser::collect(const CollectMode& mode, std::vector<Token>* out) {
  // Tokens, not kinds, are kept so that an error can quote the opener and point at its offset.
  std::vector<Token> open;  // unclosed openers, innermost last
  while (true) {
    auto token = next();
    if (!token) return std::unexpected(token.error());
    const Token t = *token;
    if (t.kind == TokenKind::kEnd) {
      if (open.empty()) return Stop::kEnd;
      const Token& o = open.back();
      if (o.kind == TokenKind::kLeftBrace) {
        return std::unexpected(errorAt("unterminated block", o.begin));
      }
      return std::unexpected(errorAt(
          base::format("unbalanced brackets: %s is never closed", base::quote(slice(o)).c_str()),
          o.begin));
    }
    // Stop tokens count only outside brackets, so "a[x;y]" or a ";" inside parentheses stays part
    // of the item.
    if (open.empty()) {
      if (t.kind == TokenKind::kSemicolon && mode.stopAtSemicolon) return Stop::kSemicolon;
      if (t.kind == TokenKind::kLeftBrace && mode.stopAtOpenBrace) {
        openBraceAt_ = t.begin;
        return Stop::kOpenBrace;
      }
      if (t.kind == TokenKind::kRightBrace && mode.insideBlock) return Stop::kCloseBrace;
    }
    // Stop tokens never reach `out`; every other token does, closers included.
    if (out) out->push_back(t);
    if (isOpener(t.kind)) {
      open.push_back(t);
    } else if (isCloser(t.kind)) {
      if (open.empty() || closerOf(open.back().kind) != t.kind) {
        return std::unexpected(errorAt(
            base::format("unbalanced brackets: unexpected %s", base::quote(slice(t)).c_str()),
            t.begin));
      }
      open.pop_back();
      // Only a brace that brings the depth back to zero ends the item: in "@media x { a { b: c }
      // }" the skip ends at the final "}".
      if (open.empty() && t.kind == TokenKind::kRightBrace && mode.stopAfterBlock) {
        return Stop::kAfterBlock;
      }
    }
  }
}

std::string Parser::joinText(const std::vector<Token>& tokens, size_t from, size_t to) const {
  std::string s;
  // A removed comment and the blanks around it become one space, so that it
  // neither glues its neighbours together ("1px/**/solid") nor leaves a gap.
  bool separator = false;
  for (size_t i = from; i < to; ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::kComment) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.pop_back();
      separator = true;
      continue;
    }
    if (separator) {
      if (t.kind == TokenKind::kWhitespace) continue;
      if (!s.empty()) s += ' ';
      separator = false;
    }
    s.append(slice(t));
  }
  return std::string(base::trimSpace(s));
}

// Commas inside brackets, such as in ":nth-child(2n, x)", do not split. An empty prelude or "a,,b"
// yields empty pieces, which isSimpleSelector later refuses.
std::vector<std::string> Parser::splitSelectors(const std::vector<Token>& tokens) const {
  std::vector<std::string> pieces;
  size_t depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    TokenKind k = tokens[i].kind;
    if (isOpener(k)) {
      ++depth;
    } else if (isCloser(k)) {
      --depth;  // balanced: collect has checked
    } else if (k == TokenKind::kComma && depth == 0) {
      pieces.push_back(joinText(tokens, start, i));
      start = i + 1;
    }
  }
  pieces.push_back(joinText(tokens, start, tokens.size()));
  return pieces;
}

// Example: "color: red ! IMPORTANT" drops the trailing blanks, matches "important" in any ASCII
// case, walks back over blanks to the "!" delimiter and ends the value before it, so the value is
// "red" and important is set.
std::expected<Declaration, base::Error> Parser::makeDeclaration(
    const std::vector<Token>& tokens) const {
  // tokens[0] is the property name.
  size_t i = 1;
  while (i < tokens.size() && isBlank(tokens[i].kind)) ++i;
  // An identifier not followed by a colon, such as a nested "a { }", fails the whole stylesheet
  // instead of being skipped.
  if (i == tokens.size() || tokens[i].kind != TokenKind::kColon) {
    return std::unexpected(errorAt(
        base::format("declaration %s without a colon", base::quote(slice(tokens[0])).c_str()),
        tokens[0].begin));
  }
  Declaration d;
  d.name = std::string(slice(tokens[0]));
  size_t valueBegin = i + 1;
  size_t valueEnd = tokens.size();
  while (valueEnd > valueBegin && isBlank(tokens[valueEnd - 1].kind)) --valueEnd;
  if (valueEnd > valueBegin && tokens[valueEnd - 1].kind == TokenKind::kIdent &&
      equalsIgnoreAsciiCase(slice(tokens[valueEnd - 1]), "important")) {
    size_t j = valueEnd - 1;
    while (j > valueBegin && isBlank(tokens[j - 1].kind)) --j;
    if (j > valueBegin && tokens[j - 1].kind == TokenKind::kDelim && slice(tokens[j - 1]) == "!") {
      d.important = true;
      valueEnd = j - 1;
    }
  }
  d.value = joinText(tokens, valueBegin, valueEnd);
  return d;
}

// Entered just after the rule's "{" has been consumed; returns once its matching "}" has been
// read, so run() resumes at the next rule.
std::expected<void, base::Error> Parser::parseBlock(size_t blockStart,
                                                    std::vector<Declaration>& decls) {
  const CollectMode itemMode{.stopAtSemicolon = true, .insideBlock = true};
  const CollectMode skipMode{.stopAtSemicolon = true, .stopAfterBlock = true, .insideBlock = true};
  while (true) {
    auto token = next();
    if (!token) return std::unexpected(token.error());
    const Token t = *token;
    Stop stop;
    switch (t.kind) {
      case TokenKind::kWhitespace:
      case TokenKind::kComment:
      case TokenKind::kSemicolon:
        continue;
      case TokenKind::kRightBrace:
        return {};
      case TokenKind::kEnd:
        return std::unexpected(errorAt("unterminated block", blockStart));
      case TokenKind::kIdent: {
        std::vector<Token> tokens{t};
        auto s = collect(itemMode, &tokens);
        if (!s) return std::unexpected(s.error());
        auto d = makeDeclaration(tokens);
        if (!d) return std::unexpected(d.error());
        decls.push_back(std::move(*d));
        stop = *s;
        break;
      }
      default: {
        // At-rules and items that are not declarations are skipped whole.
        pushBack(t);
        auto s = collect(skipMode, nullptr);
        if (!s) return std::unexpected(s.error());
        stop = *s;
        break;
      }
    }
    // kSemicolon and kAfterBlock both end one item and loop on to the next.
    if (stop == Stop::kCloseBrace) return {};
    if (stop == Stop::kEnd) return std::unexpected(errorAt("unterminated block", blockStart));
  }
}

std::expected<std::vector<StyleRule>, base::Error> Parser::run() {
  std::vector<StyleRule> rules;
  // An at-rule ends at its ";" or after its block, whichever comes first; none of its contents is
  // kept.
  const CollectMode atRuleMode{.stopAtSemicolon = true, .stopAfterBlock = true};
  const CollectMode preludeMode{.stopAtOpenBrace = true};
  while (true) {
    auto token = next();
    if (!token) return std::unexpected(token.error());
    const Token t = *token;
    switch (t.kind) {
      case TokenKind::kWhitespace:
      case TokenKind::kComment:
      // CDO and CDC tokens are skipped at the top level.
      case TokenKind::kCdo:
      case TokenKind::kCdc:
        continue;
      case TokenKind::kEnd:
        return rules;
      case TokenKind::kAtKeyword: {
        pushBack(t);
        auto s = collect(atRuleMode, nullptr);
        if (!s) return std::unexpected(s.error());
        continue;
      }
      // A stray top-level "}" reaches collect(), which fails it as an unexpected closer, since no
      // enclosing block is open there.
      default:
        break;
    }
    pushBack(t);
    std::vector<Token> prelude;
    auto s = collect(preludeMode, &prelude);
    if (!s) return std::unexpected(s.error());
    // Example: "a, b" with no "{" before the end of input fails here, pointing at the rule's first
    // token.
    if (*s == Stop::kEnd)
      return std::unexpected(errorAt("qualified rule without a block", t.begin));
    StyleRule rule;
    rule.selectors = splitSelectors(prelude);
    // The block's declarations are kept in source order, duplicates included; the cascade later
    // chooses among them.
    if (auto b = parseBlock(openBraceAt_, rule.declarations); !b) return std::unexpected(b.error());
    rules.push_back(std::move(rule));
  }
}

}  // namespace

std::expected<std::vector<StyleRule>, base::Error> parseStylesheet(std::string_view text) {
  return Parser(preprocessCss(text)).run();
}

}  // namespace quillo::css
