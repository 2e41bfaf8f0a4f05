/*
 * Tests the parts of configuration handling that need no files: masking secrets, telling which
 * keys are sensitive, decoding a parsed YAML tree into a Config, the built-in defaults, the
 * known-key table and the project path. decodeYaml parses and then decodes. On failure it records
 * a test failure and returns an empty Config, so tests can still read fields directly. Decoding
 * turns any scalar into text and accepts a few boolean spellings. It refuses a list or mapping
 * where a scalar belongs, and the reverse, naming the dotted key.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/known_keys.h"
#include "config/paths.h"
#include "config/yaml_reader.h"

namespace quillo::config {
namespace {

// Empty text stays empty. Up to eight bytes all become eight stars, so short secrets do not reveal
// their length. Longer text keeps its first and last four bytes around eight stars; lengths are
// counted in bytes.
TEST(MaskSensitiveTest, CountsBytes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "********"},
      {"12345678", "********"},
      {"123456789", "1234********6789"},
      {"abcdefghijklmnopqrstuvwxyz", "abcd********wxyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskSensitive(c.in), c.want) << c.in;
}

// Only the two exact, case-sensitive dotted keys count; a section alone, a bare field or other
// casing do not.
TEST(SensitiveKeyTest, OnlyTheTwoSecrets) {
  EXPECT_TRUE(isSensitiveKey("wechat.app_secret"));
  EXPECT_TRUE(isSensitiveKey("wechat.access_token"));
  for (const char* key : {"wechat.app_id", "wechat", "app_secret", "wechat.App_Secret", ""}) {
    EXPECT_FALSE(isSensitiveKey(key)) << key;
  }
}

Config decodeYaml(const std::string& yaml) {
  auto tree = parseYaml(yaml);
  EXPECT_TRUE(tree) << tree.error().text();
  auto config = decodeConfig(*tree);
  EXPECT_TRUE(config) << yaml << ": " << config.error().text();
  return config ? *config : Config{};
}

// Scalars are kept as text: 12345 and 1.5 as written, 1e20 as its full digits, true as "true", and
// null as empty text. Unknown keys and sections are ignored.
TEST(DecodeConfigTest, ConvertsLeniently) {
  Config c = decodeYaml(
      "wechat:\n"
      "  app_id: 12345\n"
      "  app_secret: 1.5\n"
      "  access_token: 1e20\n"
      "  default_author: true\n"
      "  default_theme: ~\n"
      "  unknown: [1, 2]\n"
      "output:\n"
      "  pretty: \"TRUE\"\n"
      "  quiet: 1\n"
      "other: {x: y}\n");
  EXPECT_EQ(c.WeChat.AppID, "12345");
  EXPECT_EQ(c.WeChat.AppSecret, "1.5");
  EXPECT_EQ(c.WeChat.AccessToken, "100000000000000000000");
  EXPECT_EQ(c.WeChat.DefaultAuthor, "true");
  EXPECT_EQ(c.WeChat.DefaultTheme, "");
  EXPECT_TRUE(c.Output.Pretty);
  EXPECT_TRUE(c.Output.Quiet);

  struct BoolCase {
    const char* yaml;
    bool want;
  };
  // Quoted true or false in any case, "1" and "0", empty text and null all decode; empty text and
  // null count as false.
  for (const BoolCase& b :
       {BoolCase{"\"true\"", true}, BoolCase{"\"false\"", false}, BoolCase{"\"False\"", false},
        BoolCase{"\"1\"", true}, BoolCase{"\"0\"", false}, BoolCase{"\"\"", false},
        BoolCase{"false", false}, BoolCase{"0", false}, BoolCase{"~", false}}) {
    EXPECT_EQ(decodeYaml(std::string("output:\n  pretty: ") + b.yaml + "\n").Output.Pretty, b.want)
        << b.yaml;
  }
}

// Every error starts with "unmarshal config:" followed by the dotted path and what was expected
// against what was found.
TEST(DecodeConfigTest, RejectsWhatCannotBeConverted) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"wechat:\n  app_id: [1]\n", "unmarshal config: wechat.app_id: expected text, got a list"},
      {"wechat:\n  app_secret: {a: b}\n",
       "unmarshal config: wechat.app_secret: expected text, got a mapping"},
      {"wechat: text\n", "unmarshal config: wechat: expected a mapping, got a text"},
      {"output:\n  pretty: yes\n",
       "unmarshal config: output.pretty: expected a boolean, got text that is not true or false"},
      {"output:\n  quiet: 1.5\n",
       "unmarshal config: output.quiet: expected a boolean, got a float"},
  };
  for (const Case& c : cases) {
    auto tree = parseYaml(c.yaml);
    ASSERT_TRUE(tree);
    auto config = decodeConfig(*tree);
    ASSERT_FALSE(config) << c.yaml;
    EXPECT_EQ(config.error().text(), c.want);
  }
}

// Decoding the defaults map and the fallback Config must agree on the default author and theme.
// The fallback leaves the credentials empty and both output switches off.
TEST(DecodeConfigTest, DefaultsAndFallbackAgree) {
  auto decoded = decodeConfig(defaultsMap());
  ASSERT_TRUE(decoded);
  Config fallback = fallbackConfig();
  EXPECT_EQ(decoded->WeChat.DefaultAuthor, "quillo");
  EXPECT_EQ(decoded->WeChat.DefaultTheme, "default");
  EXPECT_EQ(fallback.WeChat.DefaultAuthor, "quillo");
  EXPECT_EQ(fallback.WeChat.DefaultTheme, "default");
  EXPECT_EQ(fallback.WeChat.AppID, "");
  EXPECT_FALSE(fallback.Output.Pretty || fallback.Output.Quiet);
}

// The path helpers themselves are tested with base/path.h.
// The table `config set` checks against is the one loading decodes: each
// known key refuses a list, and a boolean key a text that is no boolean.
TEST(KnownKeysTest, AreTheKeysLoadingDecodes) {
  // Each known key gets a two-level mapping with an empty list in its place. Decoding must fail
  // and name that key, which proves loading reads every key the table lists.
  for (const KnownKey& known : knownKeys()) {
    std::string key(known.key);
    // Splits at the first dot into section and field; for a key with no dot, npos + 1 wraps to 0
    // and both parts would be the whole key.
    std::string section = key.substr(0, key.find('.'));
    std::string field = key.substr(key.find('.') + 1);
    Node list(Node::Mapping{{section, Node(Node::Mapping{{field, Node(Node::Sequence{})}})}});
    auto decoded = decodeConfig(list);
    ASSERT_FALSE(decoded) << key;
    EXPECT_TRUE(decoded.error().text().starts_with("unmarshal config: " + key + ": "))
        << decoded.error().text();
    EXPECT_TRUE(isKnownSection(section));
    Node maybe(Node::Mapping{{section, Node(Node::Mapping{{field, Node("maybe")}})}});
    // "maybe" is no boolean, so both decoding and checkSetting accept it only for text keys.
    EXPECT_EQ(decodeConfig(maybe).has_value(), known.type == KeyType::kText) << key;
    EXPECT_EQ(checkSetting(key, "maybe").has_value(), known.type == KeyType::kText) << key;
  }
  EXPECT_EQ(parseBoolText("TRUE"), std::optional<bool>(true));
  // Empty text reads as false, matching how decoding treats an empty boolean.
  EXPECT_EQ(parseBoolText(""), std::optional<bool>(false));
  EXPECT_EQ(parseBoolText("yes"), std::nullopt);
}

TEST(PathsTest, ProjectConfigPath) { EXPECT_EQ(ProjectConfigPath(), ".quillo/config.yaml"); }

}  // namespace
}  // namespace quillo::config
