#include "css/style_attribute.h"

#include "css/tokenizer.h"

namespace quillo::css {

namespace {

// A recovering tokenizer never fails; were it to, the text would just end.
Token nextToken(Tokenizer& tokens) {
  auto token = tokens.next();
  return token ? *token : Token{TokenKind::kEnd, tokens.text().size(), tokens.text().size()};
}

bool isCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// True when `text` ends in an odd run of backslashes: the last one escapes
// whatever comes next.
bool endsInLoneBackslash(std::string_view text) {
  const size_t kept = text.find_last_not_of('\\');
  const size_t run = text.size() - (kept == std::string_view::npos ? 0 : kept + 1);
  return run % 2 == 1;
}

bool isBlank(TokenKind kind) { return kind == TokenKind::kWhitespace || kind == TokenKind::kComment; }

// The blocks open at a point of the text, as the closers they wait for.
class OpenBlocks {
 public:
  void see(TokenKind kind) {
    if (isOpener(kind)) {
      closers_.push_back(closerOf(kind));
    } else if (!closers_.empty() && closers_.back() == kind) {
      closers_.pop_back();  // a closer of another kind closes nothing
    }
  }
  bool empty() const { return closers_.empty(); }
  // The closing brackets, innermost first.
  std::string closingText() const {
    std::string text;
    for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) {
      text += *it == TokenKind::kRightBrace ? '}' : *it == TokenKind::kRightBracket ? ']' : ')';
    }
    return text;
  }

 private:
  std::vector<TokenKind> closers_;
};

// The byte range from the first to the last token added.
struct Span {
  size_t begin = std::string_view::npos;
  size_t end = 0;
  void add(const Token& t) {
    if (begin == std::string_view::npos) begin = t.begin;
    end = t.end;
  }
  std::string_view in(std::string_view text, size_t emptyAt) const {
    return begin == std::string_view::npos ? text.substr(emptyAt, 0)
                                           : text.substr(begin, end - begin);
  }
};

}  // namespace

std::vector<StyleDeclaration> styleDeclarations(std::string_view style) {
  std::vector<StyleDeclaration> declarations;
  Tokenizer tokens(style, OnParseError::kRecover);
  OpenBlocks open;
  Span name;
  Span value;
  size_t colonEnd = std::string_view::npos;  // past the piece's colon, once seen
  // A name is one identifier, or the browser drops the declaration; what
  // else stood there (a string, a bracket) would not read back as a name.
  size_t nameTokens = 0;
  bool nameIsIdent = false;
  while (true) {
    const Token t = nextToken(tokens);
    const bool pieceEnds =
        t.kind == TokenKind::kEnd || (open.empty() && t.kind == TokenKind::kSemicolon);
    if (pieceEnds) {
      if (colonEnd != std::string_view::npos && nameTokens == 1 && nameIsIdent) {
        StyleDeclaration d{name.in(style, colonEnd - 1), value.in(style, colonEnd), {}};
        const char* end = d.value.data() + d.value.size();
        d.text = std::string_view(d.name.data(), static_cast<size_t>(end - d.name.data()));
        declarations.push_back(d);
      }
      if (t.kind == TokenKind::kEnd) break;
      name = value = Span{};
      colonEnd = std::string_view::npos;
      nameTokens = 0;
      continue;
    }
    if (open.empty() && t.kind == TokenKind::kColon && colonEnd == std::string_view::npos) {
      colonEnd = t.end;
      continue;
    }
    if (!isBlank(t.kind) && colonEnd == std::string_view::npos) {
      name.add(t);
      ++nameTokens;
      nameIsIdent = t.kind == TokenKind::kIdent;
    } else if (!isBlank(t.kind)) {
      value.add(t);
    }
    open.see(t.kind);
  }
  return declarations;
}

namespace {

// Past the last token of `text` that is neither a blank nor a comment: where
// styleDeclarations ends a value.
size_t endOfLastToken(std::string_view text) {
  Tokenizer tokens(text, OnParseError::kRecover);
  size_t end = 0;
  for (Token t = nextToken(tokens); t.kind != TokenKind::kEnd; t = nextToken(tokens)) {
    if (!isBlank(t.kind)) end = t.end;
  }
  return end;
}

std::string closeOnce(std::string_view value) {
  Tokenizer tokens(value, OnParseError::kRecover);
  OpenBlocks open;
  Token last;
  for (Token t = nextToken(tokens); t.kind != TokenKind::kEnd; t = nextToken(tokens)) {
    open.see(t.kind);
    last = t;
  }
  std::string closed(value);
  if (last.unterminated && last.kind == TokenKind::kComment) {
    closed += "*/";  // a comment knows no escapes
  } else if (last.unterminated) {
    if (endsInLoneBackslash(closed)) closed.pop_back();
    closed += last.kind == TokenKind::kString ? value[last.begin] : ')';
  } else {
    // A lone backslash at the very end escapes nothing and goes. What it
    // kept from the trim (blanks, comments: a line break is never escaped)
    // then ends the value; it goes as styleDeclarations trims it, or the
    // value would not read back as written.
    const bool lone = endsInLoneBackslash(closed);
    if (lone) closed.pop_back();
    if (lone || (!closed.empty() && isCssBlank(closed.back()))) {
      closed.resize(endOfLastToken(closed));
    }
  }
  return closed + open.closingText();
}

}  // namespace

std::string closeOpenEnd(std::string_view value) {
  // What the end loses can change what comes before it: a string broken by
  // a line break that goes runs to the end instead. Closing again settles
  // it, since a value that ends in a closer keeps its end.
  std::string closed = closeOnce(value);
  for (std::string again = closeOnce(closed); again != closed; again = closeOnce(closed)) {
    closed = std::move(again);
  }
  return closed;
}

std::string_view styleValue(std::string_view style, std::string_view property) {
  for (const StyleDeclaration& d : styleDeclarations(style)) {
    if (d.name == property) return d.value;
  }
  return {};
}

}  // namespace quillo::css
