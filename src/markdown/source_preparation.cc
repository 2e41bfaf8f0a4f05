#include "markdown/source_preparation.h"

#include <re2/re2.h>

#include <vector>

#include "base/utf8.h"

namespace quillo::markdown {
namespace {

// CJK Unified Ideographs, Extension A, CJK Symbols and Punctuation, and
// Halfwidth and Fullwidth Forms: the full-width punctuation counts as CJK.
constexpr std::string_view kCjkCharClass =
    "[\\x{4e00}-\\x{9fff}\\x{3400}-\\x{4dbf}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]";
constexpr std::string_view kAlnumCharClass = "[A-Za-z0-9]";

const RE2& cjkThenAlnum() {
  static const RE2 re("(" + std::string(kCjkCharClass) + ")(" + std::string(kAlnumCharClass) + ")");
  return re;
}

const RE2& alnumThenCjk() {
  static const RE2 re("(" + std::string(kAlnumCharClass) + ")(" + std::string(kCjkCharClass) + ")");
  return re;
}

// Splits at every line feed; a trailing line feed yields a last empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

bool isHeadingLine(std::string_view line) { return base::trimSpace(line).starts_with("# "); }

bool isFenceLine(std::string_view line) { return base::trimSpace(line).starts_with("```"); }

}  // namespace

std::string extractTitle(std::string_view markdown) {
  for (std::string_view line : splitLines(markdown)) {
    if (isHeadingLine(line)) return std::string(base::trimSpace(base::trimSpace(line).substr(2)));
  }
  return "";
}

std::string stripH1(std::string_view markdown) {
  std::string out;
  out.reserve(markdown.size());
  bool first = true;
  for (std::string_view line : splitLines(markdown)) {
    if (isHeadingLine(line)) continue;
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

std::string fixCJKSpacing(std::string_view markdown) {
  std::string out;
  out.reserve(markdown.size() + markdown.size() / 8);
  bool inFence = false;
  bool first = true;
  std::string line;
  for (std::string_view raw : splitLines(markdown)) {
    if (!first) out += '\n';
    first = false;
    if (isFenceLine(raw)) {
      inFence = !inFence;
      out += raw;
      continue;
    }
    if (inFence) {
      out += raw;
      continue;
    }
    line.assign(raw);
    RE2::GlobalReplace(&line, cjkThenAlnum(), "\\1 \\2");
    RE2::GlobalReplace(&line, alnumThenCjk(), "\\1 \\2");
    out += line;
  }
  return out;
}

}  // namespace quillo::markdown
