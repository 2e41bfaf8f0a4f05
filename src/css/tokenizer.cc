/*
 * Turns CSS text into tokens that are byte ranges into the text, one per call to next(). next()
 * looks at the byte at pos_ and hands off to a consume helper, which moves pos_ past the token and
 * returns it. The starts* predicates only look ahead and never move pos_; at() gives '\0' past the
 * end, so lookahead needs no bounds checks. Unterminated comments, strings and urls and malformed
 * urls either fail with a line and column from describePosition or, with recover_, become tokens
 * flagged unterminated or of kind kBadString or kBadUrl.
 */
#include "css/tokenizer.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillo::css {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// After preprocessing every byte at or above 0x80 belongs to a non-ASCII
// code point, and all of those are ident code points.
bool isIdentStart(char c) {
  return isLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Digits and "-" may continue a name but not start one; a leading hyphen is judged separately in
// startsIdent.
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c) || c == '-'; }

// CR and FF are never in preprocessed text; in a style attribute, which is
// not preprocessed, they break lines as they would after preprocessing.
bool isNewline(char c) { return c == '\n' || c == '\r' || c == '\f'; }

bool isWhitespace(char c) { return c == ' ' || c == '\t' || isNewline(c); }

bool isNonPrintable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Control bytes other than tab (0x09), LF (0x0A), FF (0x0C) and CR (0x0D), plus DEL; consumeUrl
  // reads any of them as an invalid url.
  return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

using base::equalsIgnoreAsciiCase;

}  // namespace

// A function token ends in its "(", so it opens a block just as a plain "(" does.
bool isOpener(TokenKind k) {
  return k == TokenKind::kLeftBrace || k == TokenKind::kLeftParen || k == TokenKind::kLeftBracket ||
         k == TokenKind::kFunction;
}

bool isCloser(TokenKind k) {
  return k == TokenKind::kRightBrace || k == TokenKind::kRightParen ||
         k == TokenKind::kRightBracket;
}

// Every opener that is not a brace or bracket, and any other kind passed in, maps to ")".
TokenKind closerOf(TokenKind opener) {
  switch (opener) {
    case TokenKind::kLeftBrace:
      return TokenKind::kRightBrace;
    case TokenKind::kLeftBracket:
      return TokenKind::kRightBracket;
    default:
      return TokenKind::kRightParen;  // "(" and functions
  }
}

// Copies each well-formed UTF-8 sequence whole and replaces offending bytes one at a time, so the
// output is always valid UTF-8.
std::string preprocessCss(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r') {
      out += '\n';
      // CR LF becomes a single LF, so "a\r\nb" gives "a\nb"; a lone CR advances one byte.
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\f') {
      out += '\n';
      ++i;
    } else if (c == '\0') {
      base::appendUtf8(out, 0xFFFD);
      ++i;
    } else {
      size_t len = base::utf8SequenceLength(text.substr(i));
      // A stray byte such as 0xFF becomes the three bytes of U+FFFD, so the output can outgrow the
      // reserved size.
      if (len == 0) {
        base::appendUtf8(out, 0xFFFD);
        ++i;
      } else {
        out.append(text.substr(i, len));
        i += len;
      }
    }
  }
  return out;
}

// Only LF counts as a line break. For "ab\ncé;" at offset 6 (the ";"), line is 2, lineStart is 3,
// and "cé" holds two characters, so the column is 3.
std::string describePosition(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t column = base::runeCount(text.substr(lineStart, offset - lineStart)) + 1;
  return base::format("line %zu, column %zu", line, column);
}

base::Error Tokenizer::errorAt(const char* what, size_t offset) const {
  return base::errorf("%s at %s", what, describePosition(text_, offset).c_str());
}

// A backslash before a line break is no escape. At the very end, at() yields '\0', which is not a
// newline, so the test passes.
bool Tokenizer::startsEscape(size_t i) const {
  // A backslash at the very end still starts an escape (it stands for U+FFFD).
  return i < text_.size() && text_[i] == '\\' && !isNewline(at(i + 1));
}

// A leading "-" starts a name only when followed by a name start, a second "-" (as in "--x") or an
// escape. "-5" does not qualify, since digits are not name starts.
bool Tokenizer::startsIdent(size_t i) const {
  if (i >= text_.size()) return false;
  char c = text_[i];
  if (c == '-') {
    char n = at(i + 1);
    return (i + 1 < text_.size() && (isIdentStart(n) || n == '-')) || startsEscape(i + 1);
  }
  if (isIdentStart(c)) return true;
  return startsEscape(i);
}

// "+.5" and ".5" start numbers; "+." and "-x" do not.
bool Tokenizer::startsNumber(size_t i) const {
  char c = at(i);
  if (c == '+' || c == '-') {
    return isDigit(at(i + 1)) || (at(i + 1) == '.' && isDigit(at(i + 2)));
  }
  if (c == '.') return isDigit(at(i + 1));
  return isDigit(c);
}

// Only moves past the escape and never decodes it, since tokens keep raw byte ranges. At the end
// of the text it moves nothing.
void Tokenizer::consumeEscape() {
  // pos_ is just past the backslash.
  if (pos_ >= text_.size()) return;
  if (isHexDigit(text_[pos_])) {
    // At most six hex digits: "\1234567" takes "123456" and leaves "7" as an ordinary name
    // character.
    for (int n = 0; n < 6 && pos_ < text_.size() && isHexDigit(text_[pos_]); ++n) ++pos_;
    // One whitespace byte after hex digits belongs to the escape, so in "\41 b" the space is
    // consumed.
    if (pos_ < text_.size() && isWhitespace(text_[pos_])) ++pos_;
    return;
  }
  size_t len = base::utf8SequenceLength(text_.substr(pos_));
  // A malformed byte still advances pos_ by one, so the caller's loop always progresses.
  pos_ += len == 0 ? 1 : len;
}

// Does not check its first byte; callers confirm a name start through startsIdent or isIdentChar
// first.
void Tokenizer::consumeIdentSequence() {
  while (pos_ < text_.size()) {
    if (isIdentChar(text_[pos_])) {
      ++pos_;
    } else if (startsEscape(pos_)) {
      ++pos_;
      consumeEscape();
    } else {
      break;
    }
  }
}

void Tokenizer::consumeNumber() {
  if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
  while (isDigit(at(pos_))) ++pos_;
  // A fraction is taken only when a digit follows the dot, so in "1." the dot is left for the next
  // token.
  if (at(pos_) == '.' && isDigit(at(pos_ + 1))) {
    ++pos_;
    while (isDigit(at(pos_))) ++pos_;
  }
  char e = at(pos_);
  // The exponent is taken only before a digit or a sign and digit: "2e3" is one number, while in
  // "2em" consumeNumber stops at "e" and "em" becomes the unit.
  if (e == 'e' || e == 'E') {
    char s = at(pos_ + 1);
    if (isDigit(s)) {
      pos_ += 1;
    } else if ((s == '+' || s == '-') && isDigit(at(pos_ + 2))) {
      pos_ += 2;
    } else {
      return;
    }
    while (isDigit(at(pos_))) ++pos_;
  }
}

// The character after the number decides the kind: "12px" is a kDimension covering all four bytes,
// "50%" a kPercentage, and "3" a kNumber.
std::expected<Token, base::Error> Tokenizer::consumeNumeric(size_t start) {
  consumeNumber();
  if (startsIdent(pos_)) {
    consumeIdentSequence();
    return Token{TokenKind::kDimension, start, pos_};
  }
  if (at(pos_) == '%') {
    ++pos_;
    return Token{TokenKind::kPercentage, start, pos_};
  }
  return Token{TokenKind::kNumber, start, pos_};
}

std::expected<Token, base::Error> Tokenizer::consumeString(size_t start) {
  // The opening quote is the only one that closes, so the other quote character inside the string
  // is ordinary text.
  const char quote = text_[start];
  pos_ = start + 1;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == quote) {
      ++pos_;
      return Token{TokenKind::kString, start, pos_};
    }
    if (isNewline(c)) {
      // The bad string ends before the line break without consuming it, so the break becomes the
      // next whitespace token.
      if (recover_) return Token{TokenKind::kBadString, start, pos_};
      return std::unexpected(errorAt("unterminated string", start));
    }
    if (c == '\\') {
      ++pos_;
      // A backslash as the last byte leaves the loop and takes the unterminated path below.
      if (pos_ >= text_.size()) break;
      if (isNewline(text_[pos_])) {
        // An escaped line break continues the string.
        pos_ += text_.substr(pos_, 2) == "\r\n" ? 2 : 1;
      } else {
        consumeEscape();
      }
      continue;
    }
    ++pos_;
  }
  if (recover_) return Token{TokenKind::kString, start, pos_, true};
  return std::unexpected(errorAt("unterminated string", start));
}

// Entered with pos_ just past "url(" and its leading whitespace. Whitespace is allowed only
// directly before ")": "url(a )" is a url and "url(a b)" is invalid.
std::expected<Token, base::Error> Tokenizer::consumeUrl(size_t start) {
  // Both lambdas read pos_ through this, so an unterminated url ends wherever the scan stopped, at
  // the end of the text.
  auto unterminated = [&]() -> std::expected<Token, base::Error> {
    if (recover_) return Token{TokenKind::kUrl, start, pos_, true};
    return std::unexpected(errorAt("unterminated url", start));
  };
  auto invalid = [&]() -> std::expected<Token, base::Error> {
    // In recovery, the rest of the url up to its ")" is swallowed, so none of it leaks into the
    // following tokens.
    if (recover_) return consumeBadUrl(start);
    return std::unexpected(errorAt("invalid url", start));
  };
  while (true) {
    if (pos_ >= text_.size()) return unterminated();
    char c = text_[pos_];
    if (c == ')') {
      ++pos_;
      return Token{TokenKind::kUrl, start, pos_};
    }
    if (isWhitespace(c)) {
      while (pos_ < text_.size() && isWhitespace(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) return unterminated();
      if (text_[pos_] == ')') {
        ++pos_;
        return Token{TokenKind::kUrl, start, pos_};
      }
      return invalid();
    }
    if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) return invalid();
    if (c == '\\') {
      // A backslash before a line break makes the url invalid rather than being skipped as an
      // escape.
      if (!startsEscape(pos_)) return invalid();
      ++pos_;
      consumeEscape();
      continue;
    }
    ++pos_;
  }
}

// The rest of a malformed url, up to and with its ")", escapes skipped whole.
std::expected<Token, base::Error> Tokenizer::consumeBadUrl(size_t start) {
  while (pos_ < text_.size()) {
    if (text_[pos_] == ')') {
      ++pos_;
      return Token{TokenKind::kBadUrl, start, pos_};
    }
    // Because escapes are skipped whole, "\)" does not end the bad url.
    if (startsEscape(pos_)) {
      ++pos_;
      consumeEscape();
    } else {
      ++pos_;
    }
  }
  return Token{TokenKind::kBadUrl, start, pos_, true};
}

// A name directly followed by "(" becomes a function. For "url(" in any case, unquoted contents
// become a single url token.
std::expected<Token, base::Error> Tokenizer::consumeIdentLike(size_t start) {
  consumeIdentSequence();
  std::string_view name = text_.substr(start, pos_ - start);
  if (at(pos_) != '(') return Token{TokenKind::kIdent, start, pos_};
  ++pos_;
  if (equalsIgnoreAsciiCase(name, "url")) {
    size_t j = pos_;
    while (j < text_.size() && isWhitespace(text_[j])) ++j;
    // url("...") is an ordinary function holding a string; only the
    // unquoted form is one token.
    if (at(j) != '"' && at(j) != '\'') {
      // Leading whitespace is skipped before the url body, so "url(  )" yields an empty url. In
      // the quoted case pos_ stays just after "(" and the whitespace becomes its own token.
      pos_ = j;
      return consumeUrl(start);
    }
  }
  return Token{TokenKind::kFunction, start, pos_};
}

std::expected<Token, base::Error> Tokenizer::next() {
  // begin and end both equal the text's size, so repeated calls at the end return the same empty
  // token.
  if (pos_ >= text_.size()) return Token{TokenKind::kEnd, text_.size(), text_.size()};
  const size_t start = pos_;
  const char c = text_[pos_];
  auto single = [&](TokenKind kind) {
    ++pos_;
    return Token{kind, start, pos_};
  };

  if (c == '/' && at(pos_ + 1) == '*') {
    size_t close = text_.find("*/", pos_ + 2);
    if (close == std::string_view::npos) {
      if (!recover_) return std::unexpected(errorAt("unterminated comment", start));
      pos_ = text_.size();
      return Token{TokenKind::kComment, start, pos_, true};
    }
    pos_ = close + 2;
    return Token{TokenKind::kComment, start, pos_};
  }
  if (isWhitespace(c)) {
    while (pos_ < text_.size() && isWhitespace(text_[pos_])) ++pos_;
    return Token{TokenKind::kWhitespace, start, pos_};
  }
  switch (c) {
    case '"':
    case '\'':
      return consumeString(start);
    case '#':
      // Any name character may follow "#", digits included, so "#fff" and "#123" are hashes, while
      // "# " is a delimiter.
      if (isIdentChar(at(pos_ + 1)) || startsEscape(pos_ + 1)) {
        ++pos_;
        consumeIdentSequence();
        return Token{TokenKind::kHash, start, pos_};
      }
      return single(TokenKind::kDelim);
    case '(':
      return single(TokenKind::kLeftParen);
    case ')':
      return single(TokenKind::kRightParen);
    case '[':
      return single(TokenKind::kLeftBracket);
    case ']':
      return single(TokenKind::kRightBracket);
    case '{':
      return single(TokenKind::kLeftBrace);
    case '}':
      return single(TokenKind::kRightBrace);
    case ',':
      return single(TokenKind::kComma);
    case ':':
      return single(TokenKind::kColon);
    case ';':
      return single(TokenKind::kSemicolon);
    case '+':
    // ".5" and "+.5" are numbers; a lone "." (as in a class selector) or "+" is a delimiter.
    case '.':
      if (startsNumber(pos_)) return consumeNumeric(start);
      return single(TokenKind::kDelim);
    case '-':
      if (startsNumber(pos_)) return consumeNumeric(start);
      // This must come before the name test. startsIdent accepts "--", so "-->" would otherwise
      // read as the name "--" followed by ">".
      if (at(pos_ + 1) == '-' && at(pos_ + 2) == '>') {
        pos_ += 3;
        return Token{TokenKind::kCdc, start, pos_};
      }
      if (startsIdent(pos_)) return consumeIdentLike(start);
      return single(TokenKind::kDelim);
    case '<':
      // pos_ is below the size here, so pos_ + 1 is a valid substr position even at the end of the
      // text.
      if (text_.substr(pos_ + 1, 3) == "!--") {
        pos_ += 4;
        return Token{TokenKind::kCdo, start, pos_};
      }
      return single(TokenKind::kDelim);
    case '@':
      // "@media" is one at-keyword; "@" followed by something other than a name start is a
      // delimiter.
      if (startsIdent(pos_ + 1)) {
        ++pos_;
        consumeIdentSequence();
        return Token{TokenKind::kAtKeyword, start, pos_};
      }
      return single(TokenKind::kDelim);
    case '\\':
      // An escape can begin a name, as in "\31 0". A backslash before a line break is a lone
      // delimiter.
      if (startsEscape(pos_)) return consumeIdentLike(start);
      return single(TokenKind::kDelim);
    default:
      break;
  }
  if (isDigit(c)) return consumeNumeric(start);
  // Bytes at or above 0x80 pass isIdentStart, so a multibyte character is taken whole within a
  // name rather than split into delimiters.
  if (isIdentStart(c)) return consumeIdentLike(start);
  // Anything else, including a NUL in text that was not preprocessed, is a one-byte delimiter.
  return single(TokenKind::kDelim);
}

}  // namespace quillo::css
