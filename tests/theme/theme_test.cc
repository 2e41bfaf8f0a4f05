// parseTheme, the palette lookups and the catalogue's search order.
#include "theme/theme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/file.h"
#include "support/run_process.h"

namespace quillo::theme {
namespace {

Theme parse(std::string_view yaml) {
  auto t = parseTheme(yaml);
  EXPECT_TRUE(t.has_value()) << yaml << "\n" << (t ? "" : t.error().text());
  return t ? *t : Theme{};
}

// Unknown top-level keys such as `unknown` are skipped, palette entries keep their YAML kind (the
// int 5 stays an int), and `False` with a capital letter still reads as a boolean.
TEST(ParseTheme, ReadsEveryField) {
  Theme t = parse(
      "name: mine\n"
      "description: for tests\n"
      "unknown: [ignored, too]\n"
      "colors:\n"
      "  primary: \"#123456\"\n"
      "  count: 5\n"
      "darkmode:\n"
      "  text: \"#eeeeee\"\n"
      "css_randomize: true\n"
      "aigc_footer: False\n"
      "base_css: |\n"
      "  p { color: red; }\n");
  EXPECT_EQ(t.Name, "mine");
  EXPECT_EQ(t.Description, "for tests");
  // The literal block loses its two-space indent but keeps its final newline.
  EXPECT_EQ(t.BaseCSS, "p { color: red; }\n");
  EXPECT_EQ(t.Color("primary", "x"), "#123456");
  EXPECT_EQ(t.Colors.at("count").kind(), PaletteValue::Kind::kInt);
  ASSERT_TRUE(t.TopDarkmode.has_value());
  EXPECT_EQ(*paletteText(*t.TopDarkmode, "text"), "#eeeeee");
  EXPECT_TRUE(t.CSSRandomize);
  EXPECT_FALSE(t.AIGCFooter);
}

// A file with only a name is enough: there is no palette, no dark palette, both flags stay false,
// and every colour lookup gives its fallback.
TEST(ParseTheme, MinimalFileHasEmptyPaletteAndDefaults) {
  Theme t = parse("name: bare\n");
  EXPECT_TRUE(t.Colors.empty());
  EXPECT_FALSE(t.TopDarkmode.has_value());
  EXPECT_EQ(t.Darkmode(), nullptr);
  EXPECT_FALSE(t.CSSRandomize);
  EXPECT_FALSE(t.AIGCFooter);
  EXPECT_EQ(t.Color("primary", "#2563eb"), "#2563eb");
  // `colors: ~` is null, so it reads as an empty palette rather than as a failure.
  EXPECT_EQ(parse("name: x\ncolors: ~\n").Colors.size(), 0u);
  EXPECT_EQ(parse("name: 2024\n").Name, "2024");  // any scalar reads as text
}

// Reader errors carry the "parse theme yaml: " prefix with a line and column. An empty,
// comment-only or null document, an empty name and a missing name all give one message without
// that prefix.
TEST(ParseTheme, Failures) {
  struct {
    const char* yaml;
    const char* want;  // the whole text, or its start when it ends with "..."
  } cases[] = {
      {"", "theme missing required field: name"},
      {"# only a comment\n", "theme missing required field: name"},
      {"~\n", "theme missing required field: name"},
      {"name: ''\n", "theme missing required field: name"},
      {"name:\n", "theme missing required field: name"},
      {"description: no name\n", "theme missing required field: name"},
      {"name: [unclosed\n", "parse theme yaml: line 2, column 1: end of sequence flow not found"},
      {"name: a: b\n", "parse theme yaml: line 1, column 8: illegal map value"},
      {"just text\n", "parse theme yaml: line 1, column 1: cannot read text as a theme"},
      {"- a\n- b\n", "parse theme yaml: line 1, column 1: cannot read a list as a theme"},
      {"name:\n  first: x\n",
       "parse theme yaml: line 2, column 3: cannot read a mapping as text for name"},
      {"name: x\ndescription: [a]\n",
       "parse theme yaml: line 2, column 14: cannot read a list as text for description"},
      {"name: x\nbase_css: {a: 1}\n",
       "parse theme yaml: line 2, column 11: cannot read a mapping as text for base_css"},
      {"name: x\ncss_randomize: yes\n",
       "parse theme yaml: line 2, column 16: cannot read \"yes\" as a boolean for css_randomize"},
      {"name: x\naigc_footer: \"true\"\n",
       "parse theme yaml: line 2, column 14: cannot read \"true\" as a boolean for aigc_footer"},
      {"name: x\naigc_footer: 1\n",
       "parse theme yaml: line 2, column 14: cannot read \"1\" as a boolean for aigc_footer"},
      {"name: x\ncolors: red\n",
       "parse theme yaml: line 2, column 9: cannot read text as a mapping for colors"},
      {"name: x\ndarkmode: [a]\n",
       "parse theme yaml: line 2, column 11: cannot read a list as a mapping for darkmode"},
      {"name: x\nname: y\n",
       "parse theme yaml: line 2, column 1: mapping key \"name\" already defined"},
      {"name: x\ncolors:\n  a: 1\n  a: 2\n",
       "parse theme yaml: line 4, column 3: mapping key \"a\" already defined"},
      {"name: x\ncolors:\n  [a]: 1\n",
       "parse theme yaml: line 3, column 3: a mapping key must be a scalar"},
      {"name: !!int x\n",
       "parse theme yaml: line 1, column 7: cannot read \"x\" as tag:yaml.org,2002:int"},
      {"name: caf\xC3\n", "parse theme yaml: the file is not valid UTF-8"},
      // The reader's rules hold in the parts a theme ignores as well.
      {"name: x\nother: {a: 1, a: 2}\n",
       "parse theme yaml: line 2, column 15: mapping key \"a\" already defined"},
      {"name: x\n~: y\n",
       "parse theme yaml: line 2, column 1: a mapping key must not be empty or null"},
      {"name: x\nother: !!bool maybe\n",
       "parse theme yaml: line 2, column 8: cannot read \"maybe\" as tag:yaml.org,2002:bool"},
  };
  // Each case must fail, and the whole error text must match.
  for (const auto& c : cases) {
    auto t = parseTheme(c.yaml);
    ASSERT_FALSE(t.has_value()) << base::quote(c.yaml);
    EXPECT_EQ(t.error().text(), c.want) << base::quote(c.yaml);
  }
  // The reader's own message stays reachable as the cause.
  auto broken = parseTheme("name: [unclosed\n");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().cause().text(), "line 2, column 1: end of sequence flow not found");
}

// If the aliases were expanded they would make 2000 × 1000 = 2,000,000 palette entries. The parse
// must instead fail with "too many palette entries".
TEST(ParseTheme, AliasesCannotBlowUpThePalette) {
  // 2000 palette keys each naming a 1000-entry mapping: two million entries.
  std::string yaml = "name: x\nbase: &b\n";
  // The anchor `&b` marks a mapping of 1000 keys, k0 to k999.
  for (int i = 0; i < 1000; ++i) yaml += "  k" + std::to_string(i) + ": v\n";
  yaml += "colors:\n";
  // Each alias `*b` would copy all 1000 entries of the anchor into its palette key.
  for (int i = 0; i < 2000; ++i) yaml += "  c" + std::to_string(i) + ": *b\n";
  auto t = parseTheme(yaml);
  ASSERT_FALSE(t.has_value());
  EXPECT_TRUE(t.error().text().ends_with("too many palette entries")) << t.error().text();
}

// Color gives the stored value only for a non-empty text scalar. Numbers, booleans, null, lists
// and mappings all give the fallback, while the quoted "5" counts because quoting makes it text.
TEST(Color, OnlyNonEmptyTextCounts) {
  struct {
    const char* entry;
    const char* want;
  } cases[] = {
      {"primary: \"#abcdef\"", "#abcdef"},
      {"primary: red", "red"},
      {"primary: \" spaced \"", " spaced "},  // not trimmed
      {"primary: \"\"", "FB"},
      {"primary: 5", "FB"},
      {"primary: 0x1F", "FB"},
      {"primary: 1.5", "FB"},
      {"primary: \"5\"", "5"},
      {"primary:", "FB"},
      {"primary: ~", "FB"},
      {"primary: true", "FB"},
      {"primary: [a]", "FB"},
      {"primary: {a: b}", "FB"},
      {"other: red", "FB"},
      {"primary: #2563eb", "FB"},  // an unquoted # starts a comment
  };
  for (const auto& c : cases) {
    // For the entry `primary: red`, this builds the document "name: x\ncolors:\n  primary: red\n".
    Theme t = parse(std::string("name: x\ncolors:\n  ") + c.entry + "\n");
    EXPECT_EQ(t.Color("primary", "FB"), c.want) << c.entry;
  }
}

// A `darkmode` mapping under `colors` wins over the top-level one, but only when it is a mapping
// with text keys. With a number key, or as text or a list, it is passed over for the top level, or
// gives nullptr when there is no top level.
TEST(Darkmode, PrefersTheMappingUnderColors) {
  struct {
    const char* name;
    const char* yaml;
    const char* want;  // the dark `text`, or nullptr for no dark palette
  } cases[] = {
      {"both", "colors:\n  darkmode:\n    text: inner\ndarkmode:\n  text: top\n", "inner"},
      {"top only", "darkmode:\n  text: top\n", "top"},
      {"colors entry is text", "colors:\n  darkmode: dark\ndarkmode:\n  text: top\n", "top"},
      {"colors entry is a list", "colors:\n  darkmode: [a]\ndarkmode:\n  text: top\n", "top"},
      {"colors entry has a number key",
       "colors:\n  darkmode:\n    1: a\n    text: inner\ndarkmode:\n  text: top\n", "top"},
      {"colors entry without top", "colors:\n  darkmode:\n    text: inner\n", "inner"},
      {"neither", "colors:\n  text: x\n", nullptr},
      {"colors entry is text, no top", "colors:\n  darkmode: dark\n", nullptr},
  };
  for (const auto& c : cases) {
    Theme t = parse(std::string("name: x\n") + c.yaml);
    const Palette* dark = t.Darkmode();
    if (c.want == nullptr) {
      EXPECT_EQ(dark, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(dark, nullptr) << c.name;
    ASSERT_NE(paletteText(*dark, "text"), nullptr) << c.name;
    EXPECT_EQ(*paletteText(*dark, "text"), c.want) << c.name;
  }
}

// Members are initialised in declaration order, so `dirs` must come first: `user` and `project`
// are built from its path, and `manager` is built from them. Both search directories sit inside
// the fresh temporary root.
class ThemeManagerTest : public ::testing::Test {
 protected:
  testing::TempDir dirs;
  std::string user = dirs.path() + "/home/.quillo/themes";
  std::string project = dirs.path() + "/work/.quillo/themes";
  ThemeManager manager{{user, project}};

  void write(const std::string& dir, const std::string& file, const std::string& content) {
    // TempDir::write takes a path relative to its root, so the root and its slash are cut off. For
    // example, `user` with "default.yaml" becomes "home/.quillo/themes/default.yaml".
    dirs.write(dir.substr(dirs.path().size() + 1) + "/" + file, content);
  }
};

// The empty name resolves to "default", whose primary colour is the built-in #2563eb.
TEST_F(ThemeManagerTest, EmptyNameIsTheBuiltInDefault) {
  auto t = manager.Load("");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Name, "default");
  EXPECT_EQ(t->Color("primary", ""), "#2563eb");
}

// An override replaces the built-in whole, with no keys merged from it. The second directory,
// `project`, shadows the first, and that holds for the empty name too.
TEST_F(ThemeManagerTest, LaterDirectoriesShadowEarlierOnesAndBuiltIns) {
  write(user, "default.yaml", "name: user-default\n");
  auto fromUser = manager.Load("default");
  ASSERT_TRUE(fromUser.has_value());
  EXPECT_EQ(fromUser->Name, "user-default");
  EXPECT_TRUE(fromUser->Colors.empty());  // nothing merged from the built-in default
  EXPECT_EQ(fromUser->Darkmode(), nullptr);

  write(project, "default.yaml", "name: project-default\n");
  auto fromProject = manager.Load("");
  ASSERT_TRUE(fromProject.has_value());
  EXPECT_EQ(fromProject->Name, "project-default");
}

// The first directory that has the file decides the result, even when that file is broken. The
// failure is a parse error, not "not found", and the valid copy in `user` is never reached.
TEST_F(ThemeManagerTest, BrokenFileStopsTheSearch) {
  write(user, "foo.yaml", "name: foo\n");
  write(project, "foo.yaml", "name: [broken\n");
  auto t = manager.Load("foo");
  ASSERT_FALSE(t.has_value());
  EXPECT_TRUE(t.error().text().starts_with("parse theme yaml: ")) << t.error().text();
  EXPECT_FALSE(t.error().is(ErrThemeNotFound));

  // The nameless project file likewise shadows a valid user file, and the load fails on the
  // missing name.
  write(project, "bar.yaml", "description: nameless\n");
  write(user, "bar.yaml", "name: bar\n");
  auto nameless = manager.Load("bar");
  ASSERT_FALSE(nameless.has_value());
  EXPECT_EQ(nameless.error().text(), "theme missing required field: name");
}

TEST_F(ThemeManagerTest, FileNameAndThemeNameMayDiffer) {
  write(user, "foo.yaml", "name: Fancy Foo\n");
  auto t = manager.Load("foo");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Name, "Fancy Foo");
}

// A directory named foo.yaml is not a readable theme, so the search goes on to `user`.
TEST_F(ThemeManagerTest, UnreadableEntriesArePassedOver) {
  write(user, "foo.yaml", "name: from-user\n");
  ASSERT_TRUE(base::makeDirs(project + "/foo.yaml", 0755).has_value());  // a directory, not a file
  auto t = manager.Load("foo");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Name, "from-user");

  // Only the ".yaml" extension is looked up, so bar.yml leaves "bar" not found.
  write(project, "bar.yml", "name: wrong-extension\n");
  EXPECT_TRUE(manager.Load("bar").error().is(ErrThemeNotFound));
}

// Every name here is refused before any lookup, so the error is ErrInvalidThemeName and never
// ErrThemeNotFound. The list includes a traversal, an encoded slash, a subfolder, an absolute
// path, an embedded NUL (the four-byte "baz\0"), a dot, a leading space, invalid UTF-8 and 129
// letters.
TEST_F(ThemeManagerTest, OnlyPlainNamesReachAFile) {
  // Each of these would name a readable file outside a theme folder, or
  // another file than the name says.
  write(project, "baz", "name: no-extension\n");
  dirs.write("home/.quillo/config.yaml", "name: secret-holder\n");
  dirs.write("home/.quillo/themes/sub/x.yaml", "name: nested\n");
  for (std::string name :
       {std::string("../config"), std::string("..%2fconfig"), std::string("sub/x"),
        std::string("/etc/passwd"), std::string("baz\0", 4), std::string("a.b"),
        std::string(" default"), std::string("\xff\xfe"), std::string(129, 'a')}) {
    auto t = manager.Load(name);
    ASSERT_FALSE(t.has_value()) << name;
    EXPECT_TRUE(t.error().is(ErrInvalidThemeName)) << name;
    EXPECT_FALSE(t.error().is(ErrThemeNotFound)) << name;
  }
  // The refusal message quotes the name as given.
  EXPECT_THAT(manager.Load("../config").error().text(),
              ::testing::StartsWith("invalid theme name \"../config\": "));
  // Letters of any script, digits, "-" and "_" are plain names.
  write(user, "紫色_v2-dark.yaml", "name: violet\n");
  // Han letters, digits, "_" and "-" together still make a plain name.
  ASSERT_TRUE(manager.Load("紫色_v2-dark").has_value());
  write(user, "odd.name.yaml", "name: odd\n");
  // List leaves out files whose stem is not a plain name, such as odd.name.yaml.
  std::vector<std::string> listed = manager.List();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "紫色_v2-dark"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "odd.name"), listed.end());
}

// The missing-theme kind is matched by identity, not by text. Its record keeps the requested name,
// reachable through find<ThemeNotFoundError>.
TEST_F(ThemeManagerTest, MissingThemeIsRecognisedThroughWrapping) {
  auto t = manager.Load("nope");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().text(), "theme not found: nope");
  EXPECT_TRUE(t.error().is(ErrThemeNotFound));
  const auto* record = t.error().find<ThemeNotFoundError>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Name, "nope");

  // Two wraps put their prefixes in front of the text ("convert: load theme: …"), while is() and
  // find() still reach the inner error.
  base::Error wrapped = base::wrap(base::wrap(t.error(), "load theme"), "convert");
  EXPECT_EQ(wrapped.text(), "convert: load theme: theme not found: nope");
  EXPECT_TRUE(wrapped.is(ErrThemeNotFound));
  ASSERT_NE(wrapped.find<ThemeNotFoundError>(), nullptr);
  EXPECT_EQ(wrapped.find<ThemeNotFoundError>()->Name, "nope");

  // Same text, different error: not the kind.
  EXPECT_FALSE(base::newError("theme not found").is(ErrThemeNotFound));
  EXPECT_FALSE(base::newError("theme not found: nope").is(ErrThemeNotFound));
  EXPECT_EQ(ErrThemeNotFound.text(), "theme not found");
}

// The manager keeps no cache, so a rewritten file is seen on the next Load.
TEST_F(ThemeManagerTest, FilesAreReadAfreshOnEveryLoad) {
  write(project, "live.yaml", "name: first\n");
  EXPECT_EQ(manager.Load("live")->Name, "first");
  write(project, "live.yaml", "name: second\n");
  EXPECT_EQ(manager.Load("live")->Name, "second");
}

// List merges the built-in names with the stems of ".yaml" files from both directories, sorted and
// each once. "notes.txt" is ignored, and "zeta", present in both directories, appears only once.
TEST_F(ThemeManagerTest, ListHasBuiltInAndOverrideNamesOnce) {
  write(user, "zeta.yaml", "name: z\n");
  write(user, "default.yaml", "name: d\n");
  write(project, "alpha.yaml", "name: a\n");
  write(project, "zeta.yaml", "name: z\n");
  write(project, "notes.txt", "");
  std::vector<std::string> want = {"alpha",     "default",     "midnight", "minimal",
                                   "newspaper", "tech-modern", "zeta"};
  EXPECT_EQ(manager.List(), want);
  // A search directory that does not exist is no error; the list is just the five built-ins.
  EXPECT_EQ(
      ThemeManager({"/does/not/exist"}).List(),
      (std::vector<std::string>{"default", "midnight", "minimal", "newspaper", "tech-modern"}));
}

}  // namespace
}  // namespace quillo::theme
