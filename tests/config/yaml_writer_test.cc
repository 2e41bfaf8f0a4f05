/*
 * Checks writeYaml and its helpers: needsQuotes decides when a text must be quoted, naturalLess
 * sorts keys, nested collections are indented by four spaces, and limits on UTF-8, key length and
 * depth are enforced. Most tests read the written text back with parseYaml and require the same
 * tree, so the writer and the reader are tested as a pair.
 */
#include "config/yaml_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/yaml_reader.h"
#include "yaml/reader.h"

namespace quillo::config {
namespace {

TEST(YamlWriterTest, QuotesExactlyTheTextsThatWouldNotReadBack) {
  const std::vector<std::string> quoted = {
      "",    "true",  "False", "YES",  "no",    "On",       "OFF",     "null",    "NULL",
      "~",   "123",   "-5",    "+5",   "007",   "1.5",      ".5",      "1e3",     "0x1F",
      "0o7", "0b101", "1_000", "1:30", ".inf",  "-.Inf",    ".NaN",    " lead",   "trail ",
      "#x",  "&a",    "*a",    "!tag", "|",     ">",        "'q",      "\"q",     "%x",
      "@x",  "`x",    "[a",    "]",    "{a",    "}",        ",",       "-",       "- a",
      "?",   "? a",   ":",     ": a",  "a: b",  "a:",       "a #b",    "---",     "...",
      "<<",  "a\nb",  "a\rb",  "a\tb", "a\x01", "\xc2\x85", "a\u2028", "\ufeffx",
  };
  for (const std::string& s : quoted) EXPECT_TRUE(needsQuotes(s)) << base::quote(s);

  const std::vector<std::string> plain = {
      "wx123",   "quillo", "default",      "a b",  "a#b", "a:b",  "-a",    "?a",     ":a",
      "a-b",     "a,b",    "a[0]",         "x{}",  "1a",  "0x",   "1e",    "_",      "yess",
      "trueish", "nil",    "http://x.y/z", "中文", "a'b", "a\"b", "tRue.", "v1.2.3", "1.2.3",
  };
  for (const std::string& s : plain) EXPECT_FALSE(needsQuotes(s)) << base::quote(s);
}

// Each text is written as a value and, cut to its first 1000 bytes, as a key, and the tree must
// read back equal.
TEST(YamlWriterTest, EveryTextReadsBackUnchanged) {
  const std::vector<std::string> texts = {
      "",
      "true",
      "0x1F",
      "1_000",
      " lead",
      "a: b",
      "- a",
      "line\nbreak",
      "tab\tin",
      "q\"uote",
      "back\\slash",
      "\x01\x7f\xc2\x80",
      "\xe2\x80\xa8",
      "\xef\xbb\xbf",
      "中文 text",
      "#",
      "a #b",
      "...",
      "plain text",
      "wx123",
      "a:b",
      "-a",
      "?a",
      ":a",
      "a,b",
      "a[0]",
      "x{}",
      "1.2.3",
      "http://x.y/z?q=1#f",
      "a'b",
      // Long texts must not exhaust the stack of the quoting decision.
      std::string(200000, '1'),
      std::string(200000, 'x'),
  };
  for (const std::string& s : texts) {
    // The cut keeps the 200000-character texts under the 1024-character key limit.
    Node tree(Node::Mapping{{s.substr(0, 1000), Node(s)}});
    auto yaml = writeYaml(tree);
    ASSERT_TRUE(yaml) << base::quote(s);
    auto back = parseYaml(*yaml);
    ASSERT_TRUE(back) << base::quote(s) << " as " << *yaml << ": " << back.error().text();
    EXPECT_EQ(*back, tree) << base::quote(s) << " written as " << *yaml;
  }
}

// Runs of digits compare by value, so "9" < "10" and "a1b9" < "a1b10". Other characters compare by
// byte, so "Z" sorts before "a", and the empty key sorts first. Equal values with different zeros,
// "02" and "2", are still ordered, with item02 placed first.
TEST(YamlWriterTest, SortsKeysWithDigitRunsByValue) {
  std::vector<std::string> keys = {"item10", "item2", "b", "a",     "item1", "Z",
                                   "item02", "10",    "9", "a1b10", "a1b9",  ""};
  std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return naturalLess(a, b); });
  const std::vector<std::string> want = {"",      "9", "10",    "Z",      "a",     "a1b9",
                                         "a1b10", "b", "item1", "item02", "item2", "item10"};
  EXPECT_EQ(keys, want);
  // A strict order: equal values with different zeros still compare one way.
  EXPECT_NE(naturalLess("a01", "a1"), naturalLess("a1", "a01"));
  EXPECT_FALSE(naturalLess("a1", "a1"));
}

// Keys come out in natural order. A sequence item is written as "- ", and a mapping inside an item
// continues at the column after the dash. 100.0 keeps its ".0" so that it reads back as a float.
// The text "true" is quoted, null is written as `null`, and empty collections are written inline
// as {} and [].
TEST(YamlWriterTest, WritesNestedMappingsIndentedByFourSpaces) {
  Node tree(Node::Mapping{
      {"wechat", Node(Node::Mapping{{"app_id", Node("wx1")}, {"default_theme", Node("")}})},
      {"output", Node(Node::Mapping{{"pretty", Node("true")}, {"quiet", Node(false)}})},
      {"a", Node(Node::Mapping{{"b", Node(Node::Mapping{{"c", Node("deep")}})}})},
      {"n", Node(int64_t{12})},
      {"f", Node(100.0)},
      {"g", Node(0.25)},
      {"nothing", Node()},
      {"empty", Node(Node::Mapping{})},
      {"none", Node(Node::Sequence{})},
      {"list", Node(Node::Sequence{Node("x"), Node(Node::Mapping{{"k", Node("v")}, {"j", Node(1)}}),
                                   Node(Node::Sequence{Node(1), Node(2)})})},
  });
  auto yaml = writeYaml(tree);
  ASSERT_TRUE(yaml);
  EXPECT_EQ(*yaml,
            "a:\n"
            "    b:\n"
            "        c: deep\n"
            "empty: {}\n"
            "f: 100.0\n"
            "g: 0.25\n"
            "list:\n"
            "    - x\n"
            "    - j: 1\n"
            "      k: v\n"
            "    - - 1\n"
            "      - 2\n"
            "n: 12\n"
            "none: []\n"
            "nothing: null\n"
            "output:\n"
            "    pretty: \"true\"\n"
            "    quiet: false\n"
            "wechat:\n"
            "    app_id: wx1\n"
            "    default_theme: \"\"\n");
  auto back = parseYaml(*yaml);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, tree);
}

TEST(YamlWriterTest, RefusesWhatNoYamlFileCanHold) {
  struct Case {
    Node tree;
    const char* want;
  };
  // The 1025-character key nested one level down shows that the key limit applies at every depth,
  // not only at the top.
  const Case cases[] = {
      {Node(Node::Mapping{{"k", Node("\xff")}}), "a key or text is not valid UTF-8"},
      {Node(Node::Mapping{{"\xc0\x80", Node("v")}}), "a key or text is not valid UTF-8"},
      // 1023 characters and two quotes.
      {Node(Node::Mapping{{std::string(1023, '1'), Node("v")}}),
       "a key is longer than 1024 characters as YAML"},
      {Node(Node::Mapping{{"a", Node(Node::Mapping{{std::string(1025, 'k'), Node("v")}})}}),
       "a key is longer than 1024 characters as YAML"},
  };
  for (const Case& c : cases) {
    auto yaml = writeYaml(c.tree);
    ASSERT_FALSE(yaml) << c.want;
    EXPECT_EQ(yaml.error().text(), c.want);
  }
  // The longest key that fits reads back.
  Node fits(Node::Mapping{{std::string(1024, 'k'), Node("v")}});
  auto yaml = writeYaml(fits);
  ASSERT_TRUE(yaml);
  auto back = parseYaml(*yaml);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, fits);
}

// `levels` mappings nested in one another, the innermost holding k: v.
Node nestedMappings(size_t levels) {
  // Built from the inside out: each pass wraps the tree so far as the value of key k.
  Node tree("v");
  for (size_t i = 0; i < levels; ++i) tree = Node(Node::Mapping{{"k", std::move(tree)}});
  return tree;
}

TEST(YamlWriterTest, NestsExactlyAsDeepAsTheReaderReads) {
  // The writer and the reader share yaml::kMaxDepth; the message shows its value as 256.
  Node deepest = nestedMappings(yaml::kMaxDepth);
  auto yaml = writeYaml(deepest);
  ASSERT_TRUE(yaml) << yaml.error().text();
  auto back = parseYaml(*yaml);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, deepest);

  auto tooDeep = writeYaml(nestedMappings(yaml::kMaxDepth + 1));
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error().text(), "nesting deeper than 256 levels");

  // Empty collections, written as [] and {}, are a level too.
  Node tree = nestedMappings(yaml::kMaxDepth - 1);
  Node* innermost = &tree;
  while (auto* map = innermost->get<Node::Mapping>()) innermost = &map->begin()->second;
  *innermost = Node(Node::Sequence{});
  auto emptyFits = writeYaml(tree);
  ASSERT_TRUE(emptyFits) << emptyFits.error().text();
  EXPECT_TRUE(parseYaml(*emptyFits).has_value());
  *innermost = Node(Node::Sequence{Node(Node::Mapping{})});
  auto emptyTooDeep = writeYaml(tree);
  ASSERT_FALSE(emptyTooDeep);
  EXPECT_EQ(emptyTooDeep.error().text(), "nesting deeper than 256 levels");
}

TEST(YamlWriterTest, IntegersBeyond64BitsKeepTheirDigits) {
  // Integers beyond int64 are written as bare digits and read back as BigInteger values equal to
  // the originals.
  Node tree(Node::Mapping{
      {"big", Node(*base::BigInteger::fromDecimal("12345678901234567890"))},
      {"negative", Node(*base::BigInteger::fromDecimal("-99999999999999999999999"))},
  });
  auto yaml = writeYaml(tree);
  ASSERT_TRUE(yaml) << yaml.error().text();
  EXPECT_EQ(*yaml, "big: 12345678901234567890\nnegative: -99999999999999999999999\n");
  auto back = parseYaml(*yaml);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, tree);
}

}  // namespace
}  // namespace quillo::config
