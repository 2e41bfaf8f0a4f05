// A tokenizer for CSS Syntax Level 3 (section 4). It hands out tokens as
// byte ranges of its text. For a stylesheet it turns the tokens the standard
// calls parse errors and that leave the text's structure unknowable into
// errors: an unterminated comment, string or url, a string broken by a line
// feed, and a malformed url. For a `style` attribute, which a browser reads
// whatever it holds, it can read them as a browser does instead.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::css {

enum class TokenKind {
  kWhitespace,
  kComment,  // kept as a token so that values can be written without it
  kIdent,
  kFunction,  // "name(": the opening parenthesis is part of the token
  kAtKeyword,
  kHash,
  kString,
  kUrl,  // url(...) without quotes, the closing parenthesis included
  kBadString,  // recovering only: a string broken by a line feed, which stays out
  kBadUrl,     // recovering only: a malformed url(...), up to its ")"
  kDelim,
  kNumber,
  kPercentage,
  kDimension,
  kCdo,  // <!--
  kCdc,  // -->
  kColon,
  kSemicolon,
  kComma,
  kLeftBracket,
  kRightBracket,
  kLeftParen,
  kRightParen,
  kLeftBrace,
  kRightBrace,
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0;  // byte range in the text
  size_t end = 0;
  // Recovering only: a comment, string or url that ran into the end of the
  // text without its "*/", quote or ")".
  bool unterminated = false;
};

// The tokens that open a block (a function's "(" included) and those that
// close one; a block closes only with the closer of its opener.
bool isOpener(TokenKind kind);
bool isCloser(TokenKind kind);
TokenKind closerOf(TokenKind opener);

// What the tokenizer does with the parse errors named above.
enum class OnParseError {
  kFail,     // the token is an error
  kRecover,  // as a browser: what runs into the end ends there, a broken
             // string or malformed url becomes a kBadString or kBadUrl token
};

// The input stream preprocessing of CSS Syntax Level 3 (3.3): CR LF, CR and
// FF become LF, U+0000 and bytes that are not well-formed UTF-8 become
// U+FFFD. The tokenizer relies on it.
std::string preprocessCss(std::string_view text);

// "line L, column C" (1-based, columns counted in characters) of a byte
// offset in `text`, for error messages.
std::string describePosition(std::string_view text, size_t offset);

class Tokenizer {
 public:
  // `text` must outlive the tokenizer. It is read as preprocessed text; text
  // that is not (a style attribute) is still read safely, with CR and FF as
  // line breaks, NUL as a delimiter and stray bytes as name characters.
  explicit Tokenizer(std::string_view text, OnParseError onError = OnParseError::kFail)
      : text_(text), recover_(onError == OnParseError::kRecover) {}

  // The next token; kEnd at the end of the text, again on every later call.
  std::expected<Token, base::Error> next();

  std::string_view text() const { return text_; }

 private:
  char at(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  bool startsEscape(size_t i) const;
  bool startsIdent(size_t i) const;
  bool startsNumber(size_t i) const;
  void consumeEscape();
  void consumeIdentSequence();
  void consumeNumber();
  std::expected<Token, base::Error> consumeString(size_t start);
  std::expected<Token, base::Error> consumeNumeric(size_t start);
  std::expected<Token, base::Error> consumeIdentLike(size_t start);
  std::expected<Token, base::Error> consumeUrl(size_t start);
  std::expected<Token, base::Error> consumeBadUrl(size_t start);
  base::Error errorAt(const char* what, size_t offset) const;

  std::string_view text_;
  bool recover_;
  size_t pos_ = 0;
};

}  // namespace quillo::css
