// End-to-end tests of `quillo wechat convert` through the built binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/envelope.h"
#include "support/fresh_home.h"
#include "support/run_process.h"

namespace quillo {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ProcessOptions;
using testing::ProcessResult;
using ::testing::StartsWith;
using testing::success;
using testing::TempDir;

// Every run gets a home and a working directory of its own, so no user or
// project configuration or theme leaks in.
class ConvertCommandTest : public testing::FreshHome {
 protected:
  // Builds the command line as `wechat convert` followed by the case's own flags, so each test
  // passes only what it varies. The options come from the fixture's fresh home and working
  // directory. stdinData becomes the child's standard input, and it is empty unless a test pipes
  // an article in.
  ProcessResult run(std::vector<std::string> args, std::string stdinData = "") {
    std::vector<std::string> full = {"wechat", "convert"};
    full.insert(full.end(), args.begin(), args.end());
    ProcessOptions options = runOptions();
    options.stdinData = std::move(stdinData);
    return testing::runQuillo(full, options);
  }

  // The one envelope on standard output; standard error stays empty.
  json envelope(const ProcessResult& r) {
    // Standard error must stay empty whether the run succeeds or fails. Checking it here means
    // every test that reads an envelope also asserts it.
    EXPECT_EQ(r.err, "");
    return testing::envelope(r);
  }

  // Pins the whole failure contract in one place: exit status 1, ok false, a null data member, and
  // the exact error code and message.
  void expectFailure(const ProcessResult& r, const std::string& code, const std::string& message) {
    json e = envelope(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(e["ok"], false);
    EXPECT_TRUE(e["data"].is_null());
    // The raw standard output is streamed on a mismatch, so a wrong code or message shows the
    // whole envelope it came from.
    EXPECT_EQ(e["error"]["code"], code) << r.out;
    EXPECT_EQ(e["error"]["message"], message) << r.out;
  }

  // Writes under the working directory and returns the full path. That path is what the tests hand
  // to chmod, link, stat and readAll.
  std::string write(const std::string& name, const std::string& content) {
    return work_.write(name, content);
  }
};

TEST_F(ConvertCommandTest, ConvertsAFileIntoOneEnvelope) {
  write("post.md", "# 标题\n\n正文 **bold** text\n");
  json data = success(run({"--input", "post.md"}));
  std::vector<std::string> keys;
  // nlohmann::json objects keep their keys sorted. This loop therefore collects them
  // alphabetically, and the comparison below checks the exact set of members, not the order the
  // program wrote them in.
  for (auto& [key, value] : data.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"digest", "html", "images", "input", "meta", "theme",
                                            "title", "warnings"}));
  // With no front matter the meta member is still present, as an empty object.
  EXPECT_EQ(data["meta"], json::object());
  EXPECT_EQ(data["input"], "post.md");
  EXPECT_EQ(data["title"], "标题");
  EXPECT_EQ(data["theme"], "default");
  EXPECT_EQ(data["images"], json::array());
  EXPECT_EQ(data["warnings"], json::array());
  EXPECT_THAT(data["html"].get<std::string>(), HasSubstr("bold"));
  // The level-one heading is taken out as the title, so its text must not also appear in the body.
  EXPECT_THAT(data["html"].get<std::string>(), Not(HasSubstr("标题")));
  // The digest is the body text with inline markup dropped: the paragraph "正文 **bold** text" loses
  // its asterisks.
  EXPECT_EQ(data["digest"], "正文 bold text");
}

TEST_F(ConvertCommandTest, InputErrors) {
  // A real directory in the working directory, so passing --input a directory can be checked
  // below.
  std::filesystem::create_directory(work_.path() + "/adir");
  expectFailure(run({}), "INVALID_INPUT", "either --input or --stdin is required");
  expectFailure(run({"--input", "missing.md"}), "FILE_NOT_FOUND",
                "input file not found: missing.md");
  // The path is echoed exactly as the user typed it and is not normalised: the ./sub/../ part
  // stays in the message.
  expectFailure(run({"-i", "./sub/../missing.md"}), "FILE_NOT_FOUND",
                "input file not found: ./sub/../missing.md");
  // Only the code and a substring are pinned for a directory, which leaves the rest of the wording
  // free.
  json e = envelope(run({"--input", "adir"}));
  EXPECT_EQ(e["error"]["code"], "INVALID_INPUT");
  EXPECT_THAT(e["error"]["message"].get<std::string>(), HasSubstr("is a directory"));
}

TEST_F(ConvertCommandTest, StdinWinsOverInput) {
  write("a.md", "# from file\n");
  // Both sources are given here. The title and the input label prove the piped text was read and
  // a.md was ignored.
  json data = success(run({"--stdin", "--input", "a.md"}, "# 来自 stdin\n"));
  // Text read from standard input is labelled with the literal <stdin> in place of a path.
  EXPECT_EQ(data["input"], "<stdin>");
  EXPECT_EQ(data["title"], "来自 stdin");
}

TEST_F(ConvertCommandTest, EmptyInputConverts) {
  write("empty.md", "");
  // An empty file is not an error: it converts to empty title, digest and HTML.
  json data = success(run({"--input", "empty.md"}));
  EXPECT_EQ(data["title"], "");
  EXPECT_EQ(data["digest"], "");
  EXPECT_EQ(data["html"], "");
}

TEST_F(ConvertCommandTest, OutputFileReplacesHtmlInTheEnvelope) {
  write("post.md", "# T\n\nhello\n");
  // A run without --output gives the reference HTML, and each written file below must equal it
  // byte for byte.
  std::string html = success(run({"--input", "post.md"}))["html"];
  struct Case {
    std::string path;
    std::vector<std::string> createdDirs;
  };
  // createdDirs lists every directory the run has to make for a path, parents first.
  // "./c/out.html" makes only c, because the leading ./ names the working directory itself.
  const Case cases[] = {
      {"out.html", {}},
      {"a/b/out.html", {"a", "a/b"}},
      {"./c/out.html", {"c"}},
  };
  for (const auto& c : cases) {
    json data = success(run({"--input", "post.md", "--output", c.path}));
    // With --output the html member leaves the envelope. output and html_path both echo the path
    // as given.
    EXPECT_FALSE(data.contains("html")) << c.path;
    EXPECT_EQ(data["output"], c.path);
    EXPECT_EQ(data["html_path"], c.path);
    EXPECT_EQ(data["title"], "T");
    std::string full = work_.path() + "/" + c.path;
    EXPECT_EQ(testing::readAll(full), html) << c.path;
    struct stat st;
    ASSERT_EQ(stat(full.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.path;
    for (const auto& dir : c.createdDirs) {
      ASSERT_EQ(stat((work_.path() + "/" + dir).c_str(), &st), 0) << dir;
      EXPECT_EQ(st.st_mode & 0777, 0755u) << dir;
    }
  }
}

TEST_F(ConvertCommandTest, OutputFileKeepsModeAndIsReplacedWhole) {
  write("post.md", "short\n");
  // The old file is 100000 bytes, far longer than the new HTML. Any "@@" left anywhere in the
  // result would be the unreplaced tail of that old content.
  std::string existing = write("out.html", std::string(100000, '@'));
  // A mode other than the 0644 a newly written file gets, so the check below can tell a kept mode
  // from a fresh one.
  ASSERT_EQ(chmod(existing.c_str(), 0600), 0);
  success(run({"--input", "post.md", "-o", "out.html"}));
  std::string written = testing::readAll(existing);
  EXPECT_EQ(written.find("@@"), std::string::npos) << "old content left behind";
  EXPECT_THAT(written, HasSubstr("short"));
  struct stat st;
  ASSERT_EQ(stat(existing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An --output file with a second name (a hard link) keeps it: both names
// show the new article.
TEST_F(ConvertCommandTest, HardLinkedOutputFileStaysLinked) {
  write("post.md", "linked\n");
  std::string existing = write("out.html", "old");
  std::string other = work_.path() + "/published.html";
  // published.html becomes a second name for the same inode as out.html.
  ASSERT_EQ(link(existing.c_str(), other.c_str()), 0);
  success(run({"--input", "post.md", "-o", "out.html"}));
  EXPECT_THAT(testing::readAll(other), HasSubstr("linked"));
  EXPECT_EQ(testing::readAll(other), testing::readAll(existing));
  struct stat a, b;
  ASSERT_EQ(stat(existing.c_str(), &a), 0);
  ASSERT_EQ(stat(other.c_str(), &b), 0);
  // Had a new file been put in place under out.html, published.html would still hold "old" on the
  // old inode. Equal inode numbers and equal contents show that the existing file itself was
  // rewritten.
  EXPECT_EQ(a.st_ino, b.st_ino);
}

// Standard input and --input are read only up to a bound, so an endless
// source ends in a clear error instead of exhausting memory.
TEST_F(ConvertCommandTest, EndlessInputIsRefused) {
  // The shell opens /dev/zero as standard input, and exec replaces the shell with quillo, so the
  // exit status and output are quillo's own. "$0" is QUILLO_BINARY, the first argument after the
  // script.
  ProcessResult piped = testing::runProcess(
      "/bin/sh", {"-c", "exec \"$0\" wechat convert --stdin < /dev/zero", QUILLO_BINARY},
      runOptions());
  // Standard input gets a size bound: 64 MiB of zero bytes is read and then refused.
  expectFailure(piped, "INVALID_INPUT", "read stdin: the article is larger than 64 MiB");
  // Given as a path, /dev/zero is refused by its file type before anything is read from it.
  expectFailure(run({"--input", "/dev/zero"}), "INVALID_INPUT",
                "read /dev/zero: not a regular file");
}

TEST_F(ConvertCommandTest, OutputWriteFailureIsInternalErrorAndKeepsOldFile) {
  write("post.md", "text\n");
  write("blocker", "a file where a directory is needed");
  // blocker is a regular file, so no directory can be made at blocker. The failure shows as
  // INTERNAL_ERROR, not as an input error.
  json e = envelope(run({"--input", "post.md", "--output", "blocker/out.html"}));
  EXPECT_EQ(e["error"]["code"], "INTERNAL_ERROR");
  // A directory where the file should go is no output: refused before any
  // work, nothing is lost.
  std::filesystem::create_directories(work_.path() + "/taken.html/inner");
  expectFailure(run({"--input", "post.md", "--output", "taken.html"}), "INVALID_INPUT",
                "output file is a directory: taken.html");
  EXPECT_TRUE(std::filesystem::is_directory(work_.path() + "/taken.html/inner"));
}

TEST_F(ConvertCommandTest, ThemeChoice) {
  write("post.md", "text\n");
  // A project-level theme, found under the working directory's .quillo/themes.
  write(".quillo/themes/mine.yaml", "name: 我的主题\n");
  // A missing theme is the caller's mistake, not a conversion failure.
  expectFailure(run({"--input", "post.md", "--theme", "nope"}), "INVALID_INPUT",
                "theme not found: nope");
  // A blank name fails the name rule before any lookup is tried. The message quotes the rejected
  // value.
  expectFailure(run({"--input", "post.md", "-t", " "}), "INVALID_INPUT",
                "invalid theme name \" \": a theme name has only letters, digits, \"-\" and \"_\"");
  // The envelope reports the name field from inside the YAML file, not the file name used with -t.
  EXPECT_EQ(success(run({"--input", "post.md", "-t", "mine"}))["theme"], "我的主题");
  // An empty --theme falls back to the configured default.
  write(".quillo/config.yaml", "wechat:\n  default_theme: mine\n");
  EXPECT_EQ(success(run({"--input", "post.md", "--theme", ""}))["theme"], "我的主题");
}

TEST_F(ConvertCommandTest, ContainersFlag) {
  write("post.md", "前文\n\n:::callout tip\n提示\n:::\n");
  // The same article is rendered twice, once with containers on by default and once with
  // --no-containers.
  std::string on = success(run({"--input", "post.md"}))["html"];
  std::string off = success(run({"--input", "post.md", "--no-containers"}))["html"];
  EXPECT_THAT(on, HasSubstr("TIP"));
  EXPECT_THAT(on, Not(HasSubstr(":::")));
  // With containers off, the fence line stays as literal text and no TIP label is made.
  EXPECT_THAT(off, HasSubstr(":::callout tip"));
  EXPECT_THAT(off, Not(HasSubstr("TIP")));
}

// Each --no-* flag turns off its own stage and leaves the others on.
TEST_F(ConvertCommandTest, StageFlagsAreIndependent) {
  // One link and one :::quote container. Each stage leaves a trace in the HTML that the checks
  // below can look for.
  write("post.md", "see [site](https://example.com)\n\n:::quote\n引用\n:::\n");
  struct Case {
    std::vector<std::string> flags;
    bool footnotes, darkmode, containers;
  };
  // Each case gives the flags passed and whether footnotes, dark mode and containers are then
  // expected to be on.
  const Case cases[] = {
      {{}, true, true, true},
      {{"--no-footnotes"}, false, true, true},
      {{"--no-darkmode"}, true, false, true},
      {{"--no-containers"}, true, true, false},
      {{"--no-darkmode", "--no-footnotes", "--no-containers"}, false, false, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--input", "post.md"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    std::string html = success(run(args))["html"];
    // Prints the flag list, so a failing case says which combination it was.
    std::string label = ::testing::PrintToString(c.flags);
    // With footnotes on, the link's URL no longer appears as an href, so "href absent" must equal
    // the footnotes flag. The other two checks read the same way: dark-mode attributes present,
    // and the container marker gone.
    EXPECT_EQ(html.find("href=\"https://example.com\"") == std::string::npos, c.footnotes) << label;
    EXPECT_EQ(html.find("data-darkmode-") != std::string::npos, c.darkmode) << label;
    EXPECT_EQ(html.find(":::quote") == std::string::npos, c.containers) << label;
  }
}

// Captions are on unless the flag or the front matter turns them off.
TEST_F(ConvertCommandTest, CaptionsFlagAndFrontMatter) {
  write("post.md", "![架构图](a.png \"图1：整体架构\")\n");
  // The same image line, with captions turned off by front matter instead of by the flag.
  write("off.md", "---\ncaptions: false\n---\n![架构图](a.png \"图1：整体架构\")\n");
  EXPECT_THAT(success(run({"--input", "post.md"}))["html"].get<std::string>(),
              HasSubstr(">图1：整体架构</section>"));
  EXPECT_THAT(success(run({"--input", "post.md", "--no-captions"}))["html"].get<std::string>(),
              Not(HasSubstr("图1：整体架构</section>")));
  EXPECT_THAT(success(run({"--input", "off.md"}))["html"].get<std::string>(),
              Not(HasSubstr("图1：整体架构</section>")));
}

// A code palette per run, from the flag or the front matter; an unknown one
// is a warning and the theme's colours stay.
TEST_F(ConvertCommandTest, CodeThemeAndLineNumbers) {
  write("post.md", "```python\nx = 1\ny = 2\n```\n");
  write("meta.md", "---\ncode_theme: Nord\nline_numbers: true\n---\n```python\nx = 1\n```\n");
  json plain = success(run({"--input", "post.md"}));
  // user-select:none marks line-number spans, which a run without --line-numbers lacks.
  EXPECT_THAT(plain["html"].get<std::string>(), Not(HasSubstr("user-select:none")));
  json dracula = success(run({"--input", "post.md", "--code-theme", "dracula", "--line-numbers"}));
  const std::string html = dracula["html"];
  EXPECT_THAT(html, HasSubstr("background: #282a36"));
  EXPECT_THAT(html, HasSubstr("user-select:none"));
  // ">2</span>" is the number of the second of the block's two lines.
  EXPECT_THAT(html, HasSubstr(">2</span>"));
  // A known palette adds no warning.
  EXPECT_EQ(dracula["warnings"].size(), 0u);
  json nord = success(run({"--input", "meta.md"}));
  // The front matter spells the palette Nord, and it still gives its background colour and line
  // numbers.
  EXPECT_THAT(nord["html"].get<std::string>(), HasSubstr("background: #2e3440"));
  EXPECT_THAT(nord["html"].get<std::string>(), HasSubstr("user-select:none"));
  // An unknown palette is a mistake whichever way it comes in, as an
  // unknown theme is.
  write("unknown.md", "---\ncode_theme: nope\n---\n```python\nx = 1\n```\n");
  // The same message is expected whether the unknown palette comes from the flag or from front
  // matter.
  const std::string notFound =
      "code theme not found: nope; the code_themes of the theme list name every one";
  expectFailure(run({"--input", "post.md", "--code-theme", "nope"}), "INVALID_INPUT", notFound);
  expectFailure(run({"--input", "unknown.md"}), "INVALID_INPUT", notFound);
}

// The window bar above code blocks: the flag over the front matter over the
// configuration over the theme (on in tech-modern only).
TEST_F(ConvertCommandTest, CodeWindowFromFlagFrontMatterConfigurationAndTheme) {
  write("post.md", "```python\nx = 1\n```\n");
  write("on.md", "---\ncode_window: true\n---\n```python\nx = 1\n```\n");
  write("off.md", "---\ncode_window: false\n---\n```python\nx = 1\n```\n");
  // The bar counts as present only when both the colour #ff5f56 and the python label span are in
  // the HTML.
  auto bar = [&](std::vector<std::string> args) {
    json data = success(run(std::move(args)));
    const std::string html = data["html"];
    return html.find("#ff5f56") != std::string::npos &&
           html.find(">python</span>") != std::string::npos;
  };
  EXPECT_FALSE(bar({"--input", "post.md"}));
  EXPECT_TRUE(bar({"--input", "post.md", "--code-window"}));
  EXPECT_TRUE(bar({"--input", "post.md", "-t", "tech-modern"}));
  // An explicit =false turns off the bar that tech-modern would otherwise add.
  EXPECT_FALSE(bar({"--input", "post.md", "-t", "tech-modern", "--code-window=false"}));
  EXPECT_TRUE(bar({"--input", "on.md"}));
  // Front matter false wins over the theme's default.
  EXPECT_FALSE(bar({"--input", "off.md", "-t", "tech-modern"}));
  // The flag wins over front matter.
  EXPECT_TRUE(bar({"--input", "off.md", "--code-window"}));
  // From here on a project configuration is present. It beats the theme default but loses to front
  // matter, as off.md shows next.
  write(".quillo/config.yaml", "wechat:\n  code_window: true\n");
  EXPECT_TRUE(bar({"--input", "post.md"}));
  EXPECT_FALSE(bar({"--input", "off.md"}));
  // With configuration false, tech-modern's own default is overridden, yet on.md's front matter
  // still turns the bar on.
  write(".quillo/config.yaml", "wechat:\n  code_window: false\n");
  EXPECT_FALSE(bar({"--input", "post.md", "-t", "tech-modern"}));
  EXPECT_TRUE(bar({"--input", "on.md", "-t", "tech-modern"}));
}

// The AI-assistance note: asked for by the flag, the front matter's
// ai_generated or the configuration; absent otherwise.
TEST_F(ConvertCommandTest, AILabelFromFlagFrontMatterAndConfiguration) {
  write("post.md", "text\n");
  write("generated.md", "---\nai_generated: true\n---\ntext\n");
  write("wrong.md", "---\nai_generated: maybe\n---\ntext\n");
  const std::string note = "本文由 AI 辅助创作";
  // Reports whether the AI note appears in the converted HTML.
  auto labelled = [&](std::vector<std::string> args) {
    json data = success(run(std::move(args)));
    return data["html"].get<std::string>().find(note) != std::string::npos;
  };
  EXPECT_FALSE(labelled({"--input", "post.md"}));
  EXPECT_TRUE(labelled({"--input", "post.md", "--ai-label"}));
  EXPECT_TRUE(labelled({"--input", "generated.md"}));
  expectFailure(run({"--input", "wrong.md"}), "INVALID_INPUT",
                "front matter: line 2, column 1: ai_generated must be true or false, not text");
  write(".quillo/config.yaml", "wechat:\n  ai_label: true\n");
  EXPECT_TRUE(labelled({"--input", "post.md"}));
}

// A local image that is not there is told at conversion; images are found
// beside the article, not in the working directory.
TEST_F(ConvertCommandTest, MissingLocalImagesAreWarnings) {
  write("posts/img/here.png", "png");
  // Three images: one present beside the article, one missing, and one remote. Remote images are
  // not checked at conversion.
  write("posts/post.md",
        "![a](img/here.png)\n![b](img/gone.png)\n![c](https://example.com/r.png)\n");
  json data = success(run({"--input", "posts/post.md"}));
  // Paths are resolved from the article's folder, posts, and only the missing local file is
  // reported, quoted as it was written.
  EXPECT_EQ(data["warnings"],
            json::array({"local image not found: \"img/gone.png\" (relative to \"posts\")"}));
  // Text from standard input resolves images from the working directory, reported as ".";
  // posts/img/here.png is found there.
  json text = success(run({"--stdin"}, "![a](posts/img/here.png)\n![b](nowhere.png)\n"));
  EXPECT_EQ(text["warnings"],
            json::array({"local image not found: \"nowhere.png\" (relative to \".\")"}));
}

TEST_F(ConvertCommandTest, BrokenThemeStyleSheetIsAWarning) {
  write("post.md", "text\n");
  // base_css has an unclosed brace, so the stylesheet cannot be parsed.
  write(".quillo/themes/broken.yaml", "name: broken\nbase_css: \"p { color: red\"\n");
  json data = success(run({"--input", "post.md", "-t", "broken"}));
  ASSERT_EQ(data["warnings"].size(), 1u) << data.dump();
  EXPECT_THAT(data["warnings"][0].get<std::string>(),
              StartsWith("theme css parse: parse theme css: "));
  // The broken stylesheet is dropped, not applied in part: its colour never reaches the HTML.
  EXPECT_THAT(data["html"].get<std::string>(), Not(HasSubstr("red")));
}

TEST_F(ConvertCommandTest, CodeBlocksAreHighlighted) {
  // One fenced block with a known language, and one with no language whose text contains markup.
  write("post.md", "```python\nprint(\"hi\")\n```\n\n```\nplain <b>\n```\n");
  std::string html = success(run({"--input", "post.md"}))["html"];
  EXPECT_THAT(html, HasSubstr("data-lang=\"python\""));
  EXPECT_THAT(html, HasSubstr("display:flex;"));
  // The block without a language is still escaped: <b> becomes entities, not a tag.
  EXPECT_THAT(html, HasSubstr("plain &lt;b&gt;"));
}

TEST_F(ConvertCommandTest, ExampleArticleConverts) {
  // Converts the example article from the source tree, so changes to that file show up here.
  json data = success(run({"--input", std::string(QUILLO_SOURCE_DIR) + "/examples/article.md"}));
  EXPECT_EQ(data["title"], "用Markdown写公众号文章：从草稿到发布");
  // size() counts bytes, so the bound is 120 bytes of UTF-8, not 120 characters.
  EXPECT_LE(data["digest"].get<std::string>().size(), 120u);
  std::string html = data["html"];
  for (const char* piece : {"<table", "data-lang=\"go\"", "data-lang=\"cpp\"", "TIP", "WARNING",
                            "总结", "<del>", "\u2611"}) {
    EXPECT_THAT(html, HasSubstr(piece));
  }
}

// Hostile or unusual input: always exactly one envelope and no crash.
TEST_F(ConvertCommandTest, BadInputGivesOneEnvelope) {
  std::string nestedLists;
  // 100000 list markers on one line nest 100000 lists deep.
  for (int i = 0; i < 100000; ++i) nestedLists += "- ";
  std::string nestedQuotes(100000, '>');
  std::string unknownFences;
  // i % 97 cycles through 97 distinct language names, so the highlighter meets many unknown
  // languages, not one.
  for (int i = 0; i < 10000; ++i)
    unknownFences += "```lang" + std::to_string(i % 97) + "\nx <y>\n```\n";
  std::string big;
  // Whole blocks are appended until the size reaches 10 MiB, so the article ends a little above
  // that and well under the 64 MiB read bound.
  while (big.size() < 10 * 1024 * 1024) {
    big +=
        "## 小节 Section\n\n这是一段**中文**和 English "
        "混排的文字，带一个[链接](https://example.com)。\n\n"
        "- 列表项 item\n- 第二项\n\n```go\nfunc main() {}\n```\n\n";
  }
  // Markup nested deeper than the HTML stages accept is refused with an
  // error envelope; everything else converts.
  struct Case {
    std::string name, content;
    // An empty errorCode means success is expected. Otherwise the run must fail with that code.
    std::string errorCode;  // empty: success expected
  };
  // The NUL case builds its string with an explicit length of 12, because the literal holds NUL
  // bytes that would end a C-string copy at the first one.
  const Case cases[] = {
      {"invalid UTF-8", "# \xff\xfe title\n\ntext \xc3\x28 more \x80\n", ""},
      {"CR-only line ends", "# Title\r\rpara one\rpara two\r:::quote\rq\r:::\r", ""},
      {"NUL bytes", std::string("a\0b\n\n**c\0**\n", 12), ""},
      {"100000 nested list items", nestedLists + "x\n", "MARKDOWN_CONVERT_ERROR"},
      {"100000 nested block quotes", nestedQuotes + " x\n", "MARKDOWN_CONVERT_ERROR"},
      {"10000 fenced blocks in unknown languages", unknownFences, ""},
      {"10 MB article", big, ""},
  };
  for (const auto& c : cases) {
    write("bad.md", c.content);
    // --output is given in every case, so the file write is exercised along with the conversion.
    ProcessResult r = run({"--input", "bad.md", "--output", "bad.html"});
    json e = envelope(r);
    if (c.errorCode.empty()) {
      // Only the first 300 characters of standard output go into a failure message, which keeps
      // the report short for large cases.
      EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out.substr(0, 300);
      EXPECT_EQ(e["ok"], true) << c.name;
    } else {
      EXPECT_EQ(r.exitCode, 1) << c.name;
      EXPECT_EQ(e["error"]["code"], c.errorCode) << c.name << ": " << r.out.substr(0, 300);
    }
  }
}

// Front matter is taken off the body and read: flags win over it, and it wins
// over configuration and over what the converter finds in the body.
TEST_F(ConvertCommandTest, FrontMatterIsReadNotRendered) {
  // The front matter sets title, digest and theme, turns off footnotes and adds two keys that only
  // land in meta. The body below it has its own heading and a link.
  write("post.md",
        "---\ntitle: 我的文章\nauthor: 张三\ndigest: 自己写的摘要\ntheme: midnight\n"
        "footnotes: false\ntags: [a, b]\n---\n# 正文标题\n\n见 [文档](https://e.com/doc)。\n");
  json data = success(run({"--input", "post.md"}));
  EXPECT_EQ(data["title"], "我的文章");
  EXPECT_EQ(data["digest"], "自己写的摘要");
  EXPECT_EQ(data["theme"], "midnight");
  EXPECT_EQ(data["meta"]["author"], "张三");
  // A YAML list keeps its type in meta and comes through as a JSON array.
  EXPECT_EQ(data["meta"]["tags"], json::array({"a", "b"}));
  std::string html = data["html"].get<std::string>();
  EXPECT_THAT(html, Not(HasSubstr("author")));
  // A --- line in a Markdown body is a thematic break. No <hr therefore shows the fences were
  // taken off, not rendered.
  EXPECT_THAT(html, Not(HasSubstr("<hr")));
  // footnotes: false leaves the link a link.
  EXPECT_THAT(html, HasSubstr("href=\"https://e.com/doc\""));

  // -t beats the theme named in front matter.
  json flagged = success(run({"--input", "post.md", "-t", "minimal"}));
  EXPECT_EQ(flagged["theme"], "minimal");
}

TEST_F(ConvertCommandTest, BrokenFrontMatterWritesNothing) {
  struct Case {
    const char* markdown;
    const char* message;
  };
  // Each case is broken front matter with the exact message it must produce. The run also names an
  // output file that must not appear.
  const Case cases[] = {
      {"---\ntitle: a\n# no end\n",
       "front matter: line 1: the block that opens with --- is not closed by a --- or ... line"},
      {"---\n- a\n---\n",
       "front matter: line 2, column 1: must be a mapping of keys to values, not list"},
      {"---\ndarkmode: sometimes\n---\n",
       "front matter: line 2, column 1: darkmode must be true or false, not text"},
  };
  for (const auto& c : cases) {
    write("post.md", c.markdown);
    expectFailure(run({"--input", "post.md", "-o", "out.html"}), "INVALID_INPUT", c.message);
    // The error comes before any output is written, so no file is left behind, not even an empty
    // one.
    EXPECT_FALSE(std::filesystem::exists(work_.path() + "/out.html")) << c.markdown;
  }
  // An unclosed flow list inside otherwise valid front matter.
  write("post.md", "---\ntitle: a\nauthor: [b\n---\n");
  json e = envelope(run({"--input", "post.md"}));
  EXPECT_EQ(e["error"]["code"], "INVALID_INPUT");
  EXPECT_THAT(e["error"]["message"].get<std::string>(), StartsWith("front matter: line 4, column"));
}

TEST_F(ConvertCommandTest, BadFormulasAreListedByFileLineAndNothingIsWritten) {
  write("bad.md", "---\ntitle: 公式\n---\n# 标题\n\n好 $$\\nosuch$$ 与 $x$\n\n$$\\frac{a}{$$\n");
  ProcessResult r = run({"--input", "bad.md", "--output", "out.html"});
  expectFailure(r, "INVALID_INPUT",
                "formula at line 6: Undefined control sequence \\nosuch (and 1 more)");
  // The full list sits under error.details, which expectFailure does not read, so the raw output
  // is parsed again here.
  json formulas = json::parse(r.out)["error"]["details"]["formulas"];
  ASSERT_EQ(formulas.size(), 2u);
  EXPECT_EQ(formulas[0], (json{{"line", 6},
                               {"source", "\\nosuch"},
                               {"message", "Undefined control sequence \\nosuch"}}));
  // The second failing formula is listed with its own line.
  EXPECT_EQ(formulas[1]["line"], 8);
  // A formula error writes nothing, as broken front matter does.
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/out.html"));
}

TEST_F(ConvertCommandTest, DollarSignsOfShellTemplatesAndPricesStayProse) {
  // Lines as READMEs write them, outside code: none is a formula.
  const char* prose[] = {
      "签名串为 key=${key}&etag=${etag}&my_var=${x:my_var}，注意顺序。",
      "把 $HOME/bin 加入 PATH：PATH=$HOME/bin:$PATH。",
      "价格从 $5 涨到 $10，约 USD$30。",
      "执行 echo $(date) 和 $(whoami)。",
  };
  std::string markdown = "# 标题\n\n";
  // A blank line after each one keeps every line its own paragraph.
  for (const char* line : prose) markdown += std::string(line) + "\n\n";
  write("readme.md", markdown);
  json e = envelope(run({"--input", "readme.md"}));
  ASSERT_EQ(e["ok"], true) << e.dump();
  std::string html = e["data"]["html"];
  // Formulas render as <svg>, so its absence means none of these dollar signs was read as math.
  EXPECT_THAT(html, Not(HasSubstr("<svg")));
  // The & is escaped to &amp; in the HTML, so the expected text spells it that way. The ${...}
  // parts must come through unchanged.
  EXPECT_THAT(html, HasSubstr("key=${key}&amp;etag=${etag}&amp;my_var=${x:my_var}"));
  EXPECT_THAT(html, HasSubstr("PATH=$HOME/bin:$PATH"));
  EXPECT_THAT(html, HasSubstr("$(date) 和 $(whoami)"));
}

TEST_F(ConvertCommandTest, MathSwitchesOffByFlagFrontMatterOrConfiguration) {
  write("on.md", "质能 $E = mc^2$\n");
  write("off.md", "---\nmath: false\n---\n质能 $E = mc^2$\n");
  // With nothing turning math off, the formula is drawn as SVG.
  EXPECT_THAT(success(run({"--input", "on.md"}))["html"].get<std::string>(), HasSubstr("<svg"));
  for (const auto& args : std::vector<std::vector<std::string>>{{"--input", "on.md", "--no-math"},
                                                                {"--input", "off.md"}}) {
    std::string html = success(run(args))["html"];
    // args.back() is the flag or the file that turned math off, and it names the failing case.
    EXPECT_THAT(html, HasSubstr("$E = mc^2$")) << args.back();
    EXPECT_THAT(html, Not(HasSubstr("<svg")));
  }
  // Project configuration alone also turns math off for a file that does not mention it.
  write(".quillo/config.yaml", "wechat:\n  math: false\n");
  EXPECT_THAT(success(run({"--input", "on.md"}))["html"].get<std::string>(),
              HasSubstr("$E = mc^2$"));
}

}  // namespace
}  // namespace quillo
