/*
 * Checks parseYaml: how plain, quoted and tagged scalars are typed, how nested collections and
 * aliases are built, what empty documents give, and which malformed inputs fail with which
 * messages, plus a ten-megabyte document. valueOf wraps one scalar in a one-key mapping and
 * returns the value read back, so each scalar case is a single line.
 */
#include "config/yaml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "node_printer.h"

namespace quillo::config {
namespace {

// How one scalar written as `v: <text>` reads back.
Node valueOf(const std::string& yaml) {
  auto tree = parseYaml("v: " + yaml + "\n");
  EXPECT_TRUE(tree.has_value()) << yaml << ": " << tree.error().text();
  // A placeholder after a failed parse keeps the caller's comparison failing visibly instead of
  // reading an error as a tree.
  if (!tree) return Node("<error>");
  // Relies on the top level being a mapping, which the `v: ` prefix provides.
  return tree->get<Node::Mapping>()->at("v");
}

TEST(YamlReaderTest, PlainScalarsFollowTheCoreSchemaAndQuotedOnesStayText) {
  struct Case {
    std::string yaml;
    Node want;
  };
  // Plain scalars follow the core schema: "007" is decimal 7, not octal; "0o17" is 1×8+7 = 15;
  // "0x1F" is 31. Booleans are accepted in all lower case, with a capital first letter, or in all
  // upper case, so "tRue" stays text. Both int64 limits read back exactly.
  const Case cases[] = {
      {"12345", Node(int64_t{12345})},
      {"-7", Node(int64_t{-7})},
      {"+3", Node(int64_t{3})},
      {"007", Node(int64_t{7})},
      {"0o17", Node(int64_t{15})},
      {"0x1F", Node(int64_t{31})},
      {"9223372036854775807", Node(std::numeric_limits<int64_t>::max())},
      {"-9223372036854775808", Node(std::numeric_limits<int64_t>::min())},
      {"1.5", Node(1.5)},
      {".5", Node(0.5)},
      {"1.", Node(1.0)},
      {"2e3", Node(2000.0)},
      {"-.inf", Node(-std::numeric_limits<double>::infinity())},
      {"true", Node(true)},
      {"False", Node(false)},
      {"TRUE", Node(true)},
      {"null", Node()},
      {"~", Node()},
      {"", Node()},
      // YAML 1.1 forms are text under the core schema.
      {"yes", Node("yes")},
      {"off", Node("off")},
      {"0b101", Node("0b101")},
      {"1_000", Node("1_000")},
      {"tRue", Node("tRue")},
      {"0x", Node("0x")},
      {"1e", Node("1e")},
      {"wx123", Node("wx123")},
      // Quoting and block scalars always give text.
      {"\"12345\"", Node("12345")},
      {"'true'", Node("true")},
      {"\"null\"", Node("null")},
      {"\"\"", Node("")},
      {"!!str 42", Node("42")},
      {"!!float 1", Node(1.0)},
      {"|\n  two\n  lines", Node("two\nlines\n")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueOf(c.yaml), c.want) << "yaml: " << c.yaml;
  }
  // NaN never equals itself, so it is checked with isnan rather than through the table.
  EXPECT_TRUE(std::isnan(*valueOf(".nan").get<double>()));
  // Beyond 64 bits an integer is still a number, with every digit kept.
  EXPECT_EQ(valueOf("18446744073709551616"),
            Node(*base::BigInteger::fromDecimal("18446744073709551616")));
}

// The alias *b yields a copy of the anchored mapping. The integer key 1 becomes the text key "1".
TEST(YamlReaderTest, BuildsNestedStructuresAndExpandsAliases) {
  auto tree = parseYaml(
      "base: &b\n"
      "  theme: dark\n"
      "  size: 3\n"
      "copy: *b\n"
      "list: [1, two, {k: v}]\n"
      "1: numeric key\n");
  ASSERT_TRUE(tree) << tree.error().text();
  Node base(Node::Mapping{{"theme", Node("dark")}, {"size", Node(int64_t{3})}});
  Node want(Node::Mapping{
      {"base", base},
      {"copy", base},
      {"list",
       Node(Node::Sequence{Node(int64_t{1}), Node("two"), Node(Node::Mapping{{"k", Node("v")}})})},
      {"1", Node("numeric key")},
  });
  EXPECT_EQ(*tree, want);
}

TEST(YamlReaderTest, EmptyInputsGiveNull) {
  // None of these texts holds any content: blank lines, a comment, or only document markers. Each
  // must parse to a null node rather than fail.
  for (const char* text : {"", "\n\n", "# only a comment\n", "---\n", "---\n...\n"}) {
    auto tree = parseYaml(text);
    ASSERT_TRUE(tree) << text;
    EXPECT_TRUE(tree->isNull()) << text;
  }
}

std::string aliasBomb() {
  // Nine levels of ten aliases each: 10^9 nodes when expanded.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Level i is a list of ten aliases to level i-1, so the text stays a few hundred bytes while
  // each level multiplies the expansion by ten. Only a limit on expanded nodes stops it.
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    // A comma goes before every alias but the first.
    for (int k = 0; k < 10; ++k) text += (k ? ", " : "") + prev;
    text += "]\n";
  }
  return text;
}

TEST(YamlReaderTest, BadInputGivesClearErrors) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // expected substring of the error text
  };
  // Messages are matched by substring and name the line and column where the reader tracks them.
  // The integer key 1 and the quoted key "1" both become the text "1", so they collide as
  // duplicates. 300 brackets exceed the 256-level depth limit.
  const Case cases[] = {
      {"tab indentation", "wechat:\n\tapp_id: x\n", "line 2"},
      {"duplicate key", "wechat:\n  app_id: a\n  app_id: b\n",
       "line 3, column 3: duplicate key \"app_id\""},
      {"duplicate after key normalisation", "1: a\n\"1\": b\n", "duplicate key \"1\""},
      {"alias inside its own anchor", "a: &x [1, *x]\n", "refers to a node that contains it"},
      {"unknown alias", "a: *nowhere\n", "line 1"},
      {"alias expansion", aliasBomb(), "aliases expand to too many nodes"},
      {"mapping as key", "? {a: 1}\n: v\n", "mapping key must be a scalar"},
      {"null key", "~: v\n", "must not be empty or null"},
      {"deep nesting", std::string(300, '[') + std::string(300, ']'), "nesting deeper than 256"},
      {"invalid UTF-8", "a: \xff\xfe\n", "not valid UTF-8"},
      {"binary control bytes", std::string("a: b\n\x01\x02\x00", 8),
       "line 2: control character 0x01"},
      {"wrong explicit tag", "a: !!int abc\n",
       "line 1, column 4: the value cannot be read as !!int"},
  };
  for (const Case& c : cases) {
    auto tree = parseYaml(c.text);
    ASSERT_FALSE(tree) << c.name;
    EXPECT_NE(tree.error().text().find(c.want), std::string::npos)
        << c.name << ": " << tree.error().text();
  }
}

TEST(YamlReaderTest, ReadsATenMegabyteFile) {
  // Values of 10 KiB each, with keys added until the text reaches 10 MiB, give roughly a thousand
  // keys; the count is checked exactly.
  const std::string value(10 * 1024, 'v');
  std::string text;
  size_t keys = 0;
  while (text.size() < 10 * 1024 * 1024)
    text += "key" + std::to_string(keys++) + ": " + value + "\n";
  auto tree = parseYaml(text);
  ASSERT_TRUE(tree) << tree.error().text();
  EXPECT_EQ(tree->get<Node::Mapping>()->size(), keys);
  EXPECT_EQ(tree->get<Node::Mapping>()->at("key0"), Node(value));
}

}  // namespace
}  // namespace quillo::config
