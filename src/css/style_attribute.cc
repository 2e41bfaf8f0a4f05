#include "css/style_attribute.h"

#include "css/tokenizer.h"

namespace quillo::css {

namespace {

// A recovering tokenizer never fails; were it to, the text would just end.
Token nextToken(Tokenizer& tokens) {
  auto token = tokens.next();
  return token ? *token : Token{TokenKind::kEnd, tokens.text().size(), tokens.text().size()};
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
  while (true) {
    const Token t = nextToken(tokens);
    const bool pieceEnds =
        t.kind == TokenKind::kEnd || (open.empty() && t.kind == TokenKind::kSemicolon);
    if (pieceEnds) {
      if (colonEnd != std::string_view::npos) {
        StyleDeclaration d{name.in(style, colonEnd - 1), value.in(style, colonEnd), {}};
        const char* end = d.value.data() + d.value.size();
        d.text = std::string_view(d.name.data(), static_cast<size_t>(end - d.name.data()));
        declarations.push_back(d);
      }
      if (t.kind == TokenKind::kEnd) break;
      name = value = Span{};
      colonEnd = std::string_view::npos;
      continue;
    }
    if (open.empty() && t.kind == TokenKind::kColon && colonEnd == std::string_view::npos) {
      colonEnd = t.end;
      continue;
    }
    if (!isBlank(t.kind)) (colonEnd == std::string_view::npos ? name : value).add(t);
    open.see(t.kind);
  }
  return declarations;
}

std::string closeOpenEnd(std::string_view value) {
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
  } else {
    const size_t kept = closed.find_last_not_of('\\');
    const size_t backslashes = closed.size() - (kept == std::string::npos ? 0 : kept + 1);
    if (backslashes % 2 == 1) closed.pop_back();
    if (last.unterminated) closed += last.kind == TokenKind::kString ? value[last.begin] : ')';
  }
  return closed + open.closingText();
}

std::string_view styleValue(std::string_view style, std::string_view property) {
  for (const StyleDeclaration& d : styleDeclarations(style)) {
    if (d.name == property) return d.value;
  }
  return {};
}

}  // namespace quillo::css
