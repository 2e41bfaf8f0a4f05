// The YAML reader below configuration, themes and front matter: how scalars
// are typed, what the tree keeps, and every failure with its text.
#include "yaml/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "yaml/scalar.h"

namespace quillo::yaml {
namespace {

// Dereferences without checking, so each literal passed here must be a valid decimal.
base::BigInteger big(std::string_view decimal) { return *base::BigInteger::fromDecimal(decimal); }

// The value node of `v: <yaml>`.
Node valueOf(const std::string& yaml) {
  // The scalar is wrapped as the value of a one-entry mapping, so it is typed as a config value
  // would be.
  auto doc = read("v: " + yaml + "\n");
  EXPECT_TRUE(doc.has_value()) << yaml << ": " << doc.error().text();
  // A default Node on failure lets the case checks fail without dereferencing a missing document.
  if (!doc || doc->entries().size() != 1) return Node();
  return doc->entries()[0].value;
}

TEST(YamlReaderTest, TypesScalarsAndKeepsTheirText) {
  struct Case {
    std::string yaml;
    Kind kind;
    std::string text;   // as the node gives it back
    Node::Value value;  // monostate for null and text
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each row gives the YAML, the expected Kind, the text the node keeps and the typed value. Plain
  // scalars follow the core schema: 0o and 0x prefixes read as octal and hex, leading zeros stay
  // decimal (007 is 7), and integers outside int64 become BigInteger, e.g. 0xFFFFFFFFFFFFFFFF
  // gives 18446744073709551615. An explicit tag chooses the type and is not part of the kept text:
  // !!float 0x10 reads as 16.0 with text 0x10.
  const Case cases[] = {
      {"", Kind::kNull, "", {}},
      {"~", Kind::kNull, "", {}},
      {"NULL", Kind::kNull, "", {}},
      {"!!null ~", Kind::kNull, "~", {}},
      {"true", Kind::kBool, "true", true},
      {"False", Kind::kBool, "False", false},
      {"!!bool TRUE", Kind::kBool, "TRUE", true},
      {"007", Kind::kInt, "007", int64_t{7}},
      {"-7", Kind::kInt, "-7", int64_t{-7}},
      {"+3", Kind::kInt, "+3", int64_t{3}},
      {"0o17", Kind::kInt, "0o17", int64_t{15}},
      {"0x1F", Kind::kInt, "0x1F", int64_t{31}},
      {"0000", Kind::kInt, "0000", int64_t{0}},
      {"-0", Kind::kInt, "-0", int64_t{0}},
      {"9223372036854775807", Kind::kInt, "9223372036854775807",
       std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", Kind::kInt, "-9223372036854775808",
       std::numeric_limits<int64_t>::min()},
      // Beyond 64 bits every digit is kept, in decimal.
      {"9223372036854775808", Kind::kInt, "9223372036854775808", big("9223372036854775808")},
      {"-9223372036854775809", Kind::kInt, "-9223372036854775809", big("-9223372036854775809")},
      {"12345678901234567890", Kind::kInt, "12345678901234567890", big("12345678901234567890")},
      {"+00012345678901234567890", Kind::kInt, "+00012345678901234567890",
       big("12345678901234567890")},
      {"0xFFFFFFFFFFFFFFFF", Kind::kInt, "0xFFFFFFFFFFFFFFFF", big("18446744073709551615")},
      {"0x1000000000000000000000000", Kind::kInt, "0x1000000000000000000000000",
       big("79228162514264337593543950336")},
      {"0o1000000000000000000000", Kind::kInt, "0o1000000000000000000000",
       big("9223372036854775808")},
      {"1.5", Kind::kFloat, "1.5", 1.5},
      {".5", Kind::kFloat, ".5", 0.5},
      {"1.", Kind::kFloat, "1.", 1.0},
      {"-2E3", Kind::kFloat, "-2E3", -2000.0},
      {"-.inf", Kind::kFloat, "-.inf", -inf},
      {"+.Inf", Kind::kFloat, "+.Inf", inf},
      {"!!float 1", Kind::kFloat, "1", 1.0},
      {"!!float 0x10", Kind::kFloat, "0x10", 16.0},
      // YAML 1.1 forms and near misses are text under the core schema.
      {"yes", Kind::kText, "yes", {}},
      {"tRue", Kind::kText, "tRue", {}},
      {"0b101", Kind::kText, "0b101", {}},
      {"1_000", Kind::kText, "1_000", {}},
      {"-0x1F", Kind::kText, "-0x1F", {}},
      {"0x", Kind::kText, "0x", {}},
      {"1e", Kind::kText, "1e", {}},
      {"-.nan", Kind::kText, "-.nan", {}},
      {"1:30", Kind::kText, "1:30", {}},
      // Quoted, block and !!str scalars are text whatever they say.
      {"\"12345\"", Kind::kText, "12345", {}},
      {"'true'", Kind::kText, "true", {}},
      {"\"\"", Kind::kText, "", {}},
      {"!!str 42", Kind::kText, "42", {}},
      {"!custom 42", Kind::kText, "42", {}},
      {"|\n  two\n  lines", Kind::kText, "two\nlines\n", {}},
  };
  for (const Case& c : cases) {
    Node node = valueOf(c.yaml);
    EXPECT_EQ(node.kind(), c.kind) << c.yaml;
    EXPECT_EQ(node.text(), c.text) << c.yaml;
    // BigInteger values are compared through their decimal rendering.
    if (const auto* big = std::get_if<base::BigInteger>(&c.value)) {
      ASSERT_NE(node.get<base::BigInteger>(), nullptr) << c.yaml;
      EXPECT_EQ(node.get<base::BigInteger>()->decimal(), big->decimal()) << c.yaml;
    } else if (const auto* i = std::get_if<int64_t>(&c.value)) {
      ASSERT_NE(node.get<int64_t>(), nullptr) << c.yaml;
      EXPECT_EQ(*node.get<int64_t>(), *i) << c.yaml;
    } else if (const auto* d = std::get_if<double>(&c.value)) {
      ASSERT_NE(node.get<double>(), nullptr) << c.yaml;
      EXPECT_EQ(*node.get<double>(), *d) << c.yaml;
    } else if (const auto* b = std::get_if<bool>(&c.value)) {
      ASSERT_NE(node.get<bool>(), nullptr) << c.yaml;
      EXPECT_EQ(*node.get<bool>(), *b) << c.yaml;
    } else {
      // Null and text rows carry no value, so none of the typed getters may answer for them.
      EXPECT_TRUE(std::holds_alternative<std::monostate>(c.value));
      EXPECT_EQ(node.get<bool>(), nullptr) << c.yaml;
      EXPECT_EQ(node.get<int64_t>(), nullptr) << c.yaml;
      EXPECT_EQ(node.get<double>(), nullptr) << c.yaml;
    }
  }
  // NaN never equals itself, so it is checked with isnan instead of EXPECT_EQ.
  ASSERT_NE(valueOf(".NaN").get<double>(), nullptr);
  EXPECT_TRUE(std::isnan(*valueOf(".NaN").get<double>()));
}

TEST(YamlReaderTest, PlainKindDecidesWithoutConvertingLongNumbers) {
  // A writer asks this of every text it writes; it must never fail or take
  // time that grows faster than the text.
  EXPECT_EQ(plainKind(std::string(200000, '7')), Kind::kInt);
  EXPECT_EQ(plainKind("0x" + std::string(200000, 'f')), Kind::kInt);
  EXPECT_EQ(plainKind(std::string(200000, '7') + "x"), Kind::kText);
}

TEST(YamlReaderTest, KeepsEntriesInFileOrderWithPositions) {
  auto doc = read(
      "zeta: 1\n"
      "alpha:\n"
      "  - x\n"
      "  - {k: v}\n"
      "1: numeric key\n");
  ASSERT_TRUE(doc) << doc.error().text();
  ASSERT_TRUE(doc->isMapping());
  const auto& entries = doc->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key.text(), "zeta");
  EXPECT_EQ(entries[1].key.text(), "alpha");
  EXPECT_EQ(entries[2].key.text(), "1");
  EXPECT_EQ(entries[2].key.kind(), Kind::kInt);  // keys are typed like any scalar
  // A mark is the 1-based line and column of a node's first character, rendered as a message
  // prefix.
  EXPECT_EQ(entries[1].key.mark().prefix(), "line 2, column 1: ");

  const Node& list = entries[1].value;
  ASSERT_TRUE(list.isSequence());
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[1].mark().prefix(), "line 4, column 5: ");
  EXPECT_EQ(list.items()[1].entries()[0].value.text(), "v");
  // Height counts container levels: the list holding a mapping gives 2, and the top mapping adds
  // one more for 3.
  EXPECT_EQ(list.height(), 2u);
  EXPECT_EQ(doc->height(), 3u);
}

TEST(YamlReaderTest, AliasesShareTheNodeTheyName) {
  auto doc = read(
      "base: &b {theme: dark, size: 3}\n"
      "copy: *b\n"
      "again: [*b, *b]\n");
  ASSERT_TRUE(doc) << doc.error().text();
  const Node& base = doc->entries()[0].value;
  const Node& copy = doc->entries()[1].value;
  EXPECT_EQ(copy.entries()[1].value.get<int64_t>(), base.entries()[1].value.get<int64_t>())
      << "the alias is the anchored node itself";
  EXPECT_EQ(copy.mark().prefix(), "line 1, column 7: ");  // where the anchored node starts
  // Copied out: the mapping 3 times (3 nodes each) and the list itself.
  EXPECT_EQ(doc->entries()[2].value.expandedSize(), 7u);
  // The top mapping counts 1, then base and copy 3 each and the list 7, so an alias counts as a
  // full copy of the node it names, keys aside.
  EXPECT_EQ(doc->expandedSize(), 1 + 3 + 3 + 7u);
}

TEST(YamlReaderTest, EmptyInputsGiveNull) {
  // Blank text, a comment alone, a bare document start and a start with an end marker all give a
  // null document, not an error.
  for (const char* text : {"", "\n\n", "# only a comment\n", "---\n", "---\n...\n"}) {
    auto doc = read(text);
    ASSERT_TRUE(doc) << text;
    EXPECT_TRUE(doc->isNull()) << text;
  }
}

// Opens and closes the given number of flow sequences, e.g. nested(2) is [[]], two levels deep.
std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Nine levels of ten aliases each: 10^9 nodes when copied out.
std::string aliasBomb() {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    // The first alias gets no leading comma, so each line reads [*aN, *aN, ...].
    for (int k = 0; k < 10; ++k) text += (k ? ", *a" : "*a") + std::to_string(i - 1);
    text += "]\n";
  }
  return text;
}

TEST(YamlReaderTest, BadInputGivesOneProblemWithItsText) {
  struct Case {
    const char* name;
    std::string text;
    Problem problem;
    std::string message;  // the whole error text
  };
  const Case cases[] = {
      {"syntax", "a: [1\n", Problem::kSyntax, "line 2, column 1: end of sequence flow not found"},
      {"tab indentation", "wechat:\n\tapp_id: x\n", Problem::kSyntax,
       "line 2, column 8: illegal map value"},
      {"unknown alias", "a: *nowhere\n", Problem::kSyntax,
       "line 1, column 4: the referenced anchor is not defined"},
      {"not UTF-8", "a: \xff\n", Problem::kNotUtf8, "the file is not valid UTF-8 text"},
      {"control byte", std::string("a: b\nc: \x01\n"), Problem::kControlCharacter,
       "line 2: control character 0x01 is not allowed"},
      {"NUL byte", std::string("a: b\0", 5), Problem::kControlCharacter,
       "line 1: control character 0x00 is not allowed"},
      {"too deep", nested(257), Problem::kTooDeep,
       "line 1, column 257: nesting deeper than 256 levels"},
      {"too deep through an alias", "a: &deep " + nested(255) + "\nb: [*deep]\n", Problem::kTooDeep,
       "line 2, column 5: nesting deeper than 256 levels"},
      {"mapping as key", "? {a: 1}\n: v\n", Problem::kKeyNotScalar,
       "line 1, column 3: a mapping key must be a scalar"},
      {"null key", "~: v\n", Problem::kNullKey,
       "line 1, column 1: a mapping key must not be empty or null"},
      {"empty key", ": v\n", Problem::kNullKey,
       "line 1, column 1: a mapping key must not be empty or null"},
      {"alias as key", "a: &k x\n*k : y\n", Problem::kAliasKey,
       "line 2, column 1: an alias cannot be used as a mapping key"},
      {"duplicate key", "wechat:\n  app_id: a\n  app_id: b\n", Problem::kDuplicateKey,
       "line 3, column 3: duplicate key \"app_id\""},
      {"same key text", "1: a\n\"1\": b\n", Problem::kDuplicateKey,
       "line 2, column 1: duplicate key \"1\""},
      {"alias inside its anchor", "a: &x [1, *x]\n", Problem::kSelfAlias,
       "line 1, column 11: an alias refers to a node that contains it"},
      {"alias expansion", aliasBomb(), Problem::kTooManyAliasNodes,
       "line 5, column 45: aliases expand to too many nodes"},
      {"wrong explicit tag", "a: !!int secret-value\n", Problem::kTagMismatch,
       "line 1, column 4: the value cannot be read as !!int"},
      {"wrong tag on a key", "!!bool maybe: v\n", Problem::kTagMismatch,
       "line 1, column 1: the value cannot be read as !!bool"},
      {"hexadecimal too long to convert", "a: 0x" + std::string(kMaxConvertedDigits + 1, 'f'),
       Problem::kIntegerTooLong,
       "line 1, column 4: a hexadecimal or octal integer longer than 4096 digits"},
  };
  // Each bad input must fail as a whole with exactly the expected text, and carry a ReadError with
  // the matching Problem.
  for (const Case& c : cases) {
    auto doc = read(c.text);
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(doc.error().text(), c.message) << c.name;
    // The structured problem is found inside the error, so callers need not parse the message
    // text.
    const auto* problem = doc.error().find<ReadError>();
    ASSERT_NE(problem, nullptr) << c.name;
    EXPECT_EQ(problem->problem, c.problem) << c.name;
  }
}

TEST(YamlReaderTest, ProblemsCarryWhatCallersWordThemWith) {
  auto duplicate = read("a: 1\nb: 2\na: 3\n");
  ASSERT_FALSE(duplicate);
  const auto* dup = duplicate.error().find<ReadError>();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->subject, "a");
  EXPECT_EQ(dup->mark.line, 3);
  EXPECT_EQ(dup->mark.column, 1);

  // The value stays out of the text, since it may be a secret.
  auto tagged = read("token: !!float s3cr3t\n");
  ASSERT_FALSE(tagged);
  const auto* tag = tagged.error().find<ReadError>();
  ASSERT_NE(tag, nullptr);
  // The subject is the full resolved tag name, while the raw scalar is kept apart in the value
  // field.
  EXPECT_EQ(tag->subject, "tag:yaml.org,2002:float");
  EXPECT_EQ(tag->value, "s3cr3t");
  EXPECT_EQ(tagged.error().text().find("s3cr3t"), std::string::npos) << tagged.error().text();
}

TEST(YamlReaderTest, DepthLimitIsExact) {
  // nested(kMaxDepth) is exactly 256 levels and reads; one level more is refused.
  EXPECT_TRUE(read(nested(kMaxDepth)).has_value());
  EXPECT_FALSE(read(nested(kMaxDepth + 1)).has_value());
  // An alias used where its node would end one level too deep.
  std::string anchored = "a: &deep " + nested(kMaxDepth - 2) + "\n";
  // The anchored lists sit under the top mapping and so end one level short of kMaxDepth; inside
  // b's list the alias reaches exactly kMaxDepth, and inside a second list it goes one past.
  EXPECT_TRUE(read(anchored + "b: [*deep]\n").has_value());
  EXPECT_FALSE(read(anchored + "b: [[*deep]]\n").has_value());
}

TEST(YamlReaderTest, AliasBudgetCanBeLiftedForSharedWalks) {
  // 2000 uses of a 1001-node mapping: two million nodes when copied out.
  std::string text = "base: &b\n";
  // 1000 keys plus the mapping itself make a node of 1001, and each of the 2000 aliases below
  // copies all of it.
  for (int i = 0; i < 1000; ++i) text += "  k" + std::to_string(i) + ": v\n";
  for (int i = 0; i < 2000; ++i) text += "c" + std::to_string(i) + ": *b\n";
  // Without a second argument the default alias budget applies and rejects this text.
  auto bounded = read(text);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().find<ReadError>()->problem, Problem::kTooManyAliasNodes);

  // kNoAliasLimit lifts the budget, so reading succeeds and only the expanded count grows.
  auto shared = read(text, kNoAliasLimit);
  ASSERT_TRUE(shared) << shared.error().text();
  // The top mapping counts 1, and base plus its 2000 aliases each count 1001, giving 1 + 1001 *
  // 2001.
  EXPECT_EQ(shared->expandedSize(), 1 + 1001 * 2001u);
  // Far beyond what fits in memory as copies, and still counted.
  auto bomb = read(aliasBomb(), kNoAliasLimit);
  ASSERT_TRUE(bomb) << bomb.error().text();
  // Nine levels of ten aliases over a ten-item list multiply past 10^9, and the count still comes
  // back.
  EXPECT_GT(bomb->expandedSize(), 1'000'000'000u);
}

}  // namespace
}  // namespace quillo::yaml
