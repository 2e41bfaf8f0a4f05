/*
 * Checks that wrapping adds layers of text while is() still matches the first record by identity,
 * and that find<T>() walks the cause chain to a typed record. It also covers quote for messages
 * and the UTF-8 helpers: Unicode white space, sequence checks and full-width CJK detection. The
 * last test shows writeFileAtomic following a symlink to its target and keeping the target's mode.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/utf8.h"
#include "support/run_process.h"

namespace quillo::base {
namespace {

// A record type carrying an int, so find<TypedError>() has something to locate and read back.
class TypedError : public ErrorObject {
 public:
  TypedError(int n, Error cause) : ErrorObject("typed", std::move(cause)), n_(n) {}
  int n() const { return n_; }

 private:
  int n_;
};

TEST(ErrorTest, WrapKeepsCauseAndIdentityThroughLayers) {
  const Error sentinel = newError("not found");
  // Two layers go on top of the sentinel; text joins them with ": " from the outermost inward.
  Error twice = wrap(wrap(sentinel, "load %s", "x"), "outer");
  EXPECT_EQ(twice.text(), "outer: load x: not found");
  EXPECT_TRUE(twice.is(sentinel));
  // Same text, different identity.
  EXPECT_FALSE(twice.is(newError("not found")));
  // Two cause() steps reach back through both wraps to the very object the sentinel holds.
  EXPECT_EQ(twice.cause().cause().object(), sentinel.object());
}

TEST(ErrorTest, FindLocatesTypedRecordInChain) {
  Error typed = makeError<TypedError>(7, newError("root"));
  // The outer text is free-form; find still reaches TypedError through the cause link, not by
  // parsing text.
  Error outer = withCause("a: typed: b", typed);
  ASSERT_NE(outer.find<TypedError>(), nullptr);
  EXPECT_EQ(outer.find<TypedError>()->n(), 7);
  EXPECT_EQ(newError("x").find<TypedError>(), nullptr);
  // A default Error is empty: false in a test and with empty text.
  EXPECT_FALSE(Error());
  EXPECT_EQ(Error().text(), "");
}

TEST(ErrorTest, QuoteEscapesLikePercentQ) {
  EXPECT_EQ(quote("foo"), "\"foo\"");
  EXPECT_EQ(quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(quote("中文"), "\"中文\"");
  // Bytes that are not valid UTF-8 become \x escapes, while valid multibyte text stays as it is.
  EXPECT_EQ(quote(std::string("\x01\xff", 2)), "\"\\x01\\xff\"");
}

TEST(Utf8Test, TrimSpaceUsesUnicodeWhiteSpace) {
  struct Case { std::string in, want; } cases[] = {
      {"  a b \t\n", "a b"},
      {"\u3000全角\u3000", "全角"},
      {"\u00a0x\u2029", "x"},
      {"\u200bx", "\u200bx"},  // zero-width space is not White_Space
      {"", ""},
      {" \u0085 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

TEST(Utf8Test, SequenceValidation) {
  EXPECT_TRUE(isValidUtf8("héllo 中"));
  EXPECT_FALSE(isValidUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(isValidUtf8("\xe4\xb8"));          // truncated
  // The invalid trailing byte still counts as one rune, so the count is 3, not 2.
  EXPECT_EQ(runeCount("a中\xff"), 3u);
}

TEST(Utf8Test, FullWidthCjkCharacters) {
  struct Case {
    std::string text;
    bool contains, endsWith;
  };
  const Case cases[] = {
      {"", false, false},           {"docs", false, false},      {"文档", true, true},
      {"中文 docs", true, false},   {"docs 中文", true, true},   {"标题：", true, true},
      {"かな", true, true},         {"한국어", true, true},      {"caf\xc3\xa9", false, false},
      {"x\xe4", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsCjkWide(c.text), c.contains) << c.text;
    // Accented Latin is not wide, and a lone lead byte at the end counts as neither.
    EXPECT_EQ(endsWithCjkWide(c.text), c.endsWith) << c.text;
  }
}

TEST(FileTest, AtomicWriteKeepsModeAndFollowsLinks) {
  quillo::testing::TempDir dir;
  std::string target = dir.write("t.txt", "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string link = dir.path() + "/link.txt";
  ASSERT_EQ(symlink("t.txt", link.c_str()), 0);
  // Writing through the link must land in t.txt and leave the link a link; the 0600 passed in does
  // not replace the existing file's 0640.
  ASSERT_TRUE(writeFileAtomic(link, "new", 0600));
  EXPECT_EQ(quillo::testing::readAll(target), "new");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  auto missing = readFile(dir.path() + "/nope");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(isNotExist(missing.error()));
  // A missing file fails at open, and the message names the step and the path.
  EXPECT_EQ(missing.error().text(), "open " + dir.path() + "/nope: no such file or directory");
}

}  // namespace
}  // namespace quillo::base
