// The stylesheet reader for theme CSS. It reads a stylesheet with the
// tokenizer of CSS Syntax Level 3 and hands back its style rules, which is
// all that inline styling needs.
//
// What it delivers:
// - Style rules in source order, each with its selector list split at the
//   commas that are not inside brackets, every piece trimmed (an empty piece
//   stays, as the empty text), and its declarations in source order,
//   duplicates included.
// - A declaration's name is its property name as written, trimmed; its value
//   is the text after the colon with comments removed, trimmed, and without a
//   trailing "!important" (matched without regard to case, blanks allowed
//   after the "!"), which is reported in `important`.
// - Comments, whitespace and the HTML comment markers "<!--" and "-->" between
//   rules are ignored. At-rules (@media, @font-face, @import, ...) are skipped
//   whole, with any block they carry, at the top level and inside a block.
// - Inside a declaration block, an item that does not begin with a name (a
//   nested rule such as "&:hover { }", a hack such as "*zoom: 1") is skipped
//   up to its ";" or the end of its block, as CSS readers skip invalid items.
//
// What it refuses, with an error naming the line and column:
// - an unterminated comment, string or url at the end of the input, a string
//   broken by a line feed, or a malformed url(...);
// - an unterminated block: a "{", "(", "[" or function still open at the end;
// - unbalanced brackets: a closing "}", ")" or "]" that does not close the
//   innermost open bracket;
// - a qualified rule without a block (its selector runs to the end of input);
// - a declaration without a colon after its name.
// The input needs no particular encoding: CR LF, CR and FF count as line
// feeds, and NUL bytes and invalid UTF-8 read as U+FFFD. Nesting depth and
// size are limited only by memory; reading is linear in the input.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::css {

struct Declaration {
  std::string name;
  std::string value;
  bool important = false;
};

struct StyleRule {
  std::vector<std::string> selectors;
  std::vector<Declaration> declarations;
};

std::expected<std::vector<StyleRule>, base::Error> parseStylesheet(std::string_view text);

}  // namespace quillo::css
