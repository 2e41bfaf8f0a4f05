// `wechat themes`, `wechat themes show` and `wechat preview` end to end, the
// preview page checked in headless Chromium where one is installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/envelope.h"
#include "support/fresh_home.h"
#include "support/run_process.h"

namespace quillo {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::failure;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::success;
using testing::TempDir;

// Fixture for the CLI runs below. Each run goes through run(), so the env_ overrides a test sets
// reach every later run in that test.
class ThemesPreviewTest : public testing::FreshHome {
 protected:
  // Starts from the base fixture's runOptions() and writes each env_ entry over the key of the
  // same name. A PATH or WECHAT_THEME set in env_ therefore wins over the inherited value.
  // stdinData is given to the process as its standard input.
  ProcessResult run(std::vector<std::string> args, std::string stdinData = "") {
    ProcessOptions options = runOptions();
    for (const auto& [k, v] : env_) options.env[k] = v;
    options.stdinData = std::move(stdinData);
    return testing::runQuillo(args, options);
  }

  // Every entry under dir, directories included, as paths relative to dir, so ".quillo/themes"
  // appears beside ".quillo/themes/mine.yaml". The list is sorted so that comparing it with a
  // literal vector does not depend on the directory iteration order.
  std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      names.push_back(std::filesystem::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Reads the theme YAML from the source tree through the QUILLO_SOURCE_DIR definition, so `themes
  // show` can be compared byte for byte with the file that ships.
  static std::string builtInThemeFile(const std::string& name) {
    return testing::readAll(std::string(QUILLO_SOURCE_DIR) + "/src/theme/themes/" + name + ".yaml");
  }

  // Environment overrides for run(), keyed by variable name; they stay set for the rest of the
  // test.
  std::map<std::string, std::optional<std::string>> env_;
};

// Kept in sorted order; its size is the base count in the expected totals below.
const std::vector<std::string> kBuiltIn = {"default", "midnight", "minimal", "newspaper",
                                           "tech-modern"};

// The fixture holds three files: a new theme and a broken file in work_, and an override of a
// built-in in home_. That makes 5 built-ins + mine + broken = 7 names, because the midnight
// override replaces its built-in rather than adding an eighth.
TEST_F(ThemesPreviewTest, ThemesListsEveryThemeTheFlagAccepts) {
  work_.write(".quillo/themes/mine.yaml", "name: 我的主题\ndescription: 我的描述\n");
  home_.write(".quillo/themes/midnight.yaml", "name: midnight\ndescription: 改过的\n");
  work_.write(".quillo/themes/broken.yaml", "name: [unclosed\n");
  json data = success(run({"wechat", "themes"}));
  EXPECT_EQ(data["default"], "default");
  std::map<std::string, json> byName;
  // Keyed by name, so the checks below do not depend on the order in which the themes are listed.
  for (const json& t : data["themes"]) byName[t["name"]] = t;
  for (const std::string& name : kBuiltIn) ASSERT_TRUE(byName.contains(name)) << name;
  EXPECT_EQ(byName.size(), kBuiltIn.size() + 2);

  // Built-in themes carry no path, only the source tag.
  EXPECT_EQ(byName["default"]["source"], "builtin");
  EXPECT_FALSE(byName["default"].contains("path"));
  EXPECT_EQ(byName["default"]["description"], "干净专业的企业公众号风格，适合大多数商业内容");
  EXPECT_EQ(byName["default"]["default"], true);
  EXPECT_EQ(byName["mine"]["source"], "file");
  // A theme found under the working directory is reported by a relative path, while one found
  // under home (below) is reported by an absolute path.
  EXPECT_EQ(byName["mine"]["path"], ".quillo/themes/mine.yaml");
  EXPECT_EQ(byName["mine"]["description"], "我的描述");
  EXPECT_EQ(byName["mine"]["default"], false);
  // An override file shadows the built-in theme of its name.
  EXPECT_EQ(byName["midnight"]["source"], "file");
  EXPECT_EQ(byName["midnight"]["path"], home_.path() + "/.quillo/themes/midnight.yaml");
  EXPECT_EQ(byName["midnight"]["description"], "改过的");
  // A broken file is listed, with the error -t would report for it.
  EXPECT_THAT(byName["broken"]["error"].get<std::string>(), HasSubstr("parse theme yaml"));

  // The default follows the configuration, and the environment over it.
  work_.write(".quillo/config.yaml", "wechat:\n  default_theme: minimal\n");
  // The configuration in the working directory moves the default away from "default".
  data = success(run({"wechat", "themes"}));
  EXPECT_EQ(data["default"], "minimal");
  // WECHAT_THEME is set in env_, so it outranks the config file written above.
  env_["WECHAT_THEME"] = "mine";
  data = success(run({"wechat", "themes"}));
  EXPECT_EQ(data["default"], "mine");
  // Only the theme named by the environment carries default=true; every other theme carries false.
  for (const json& t : data["themes"]) EXPECT_EQ(t["default"], t["name"] == "mine") << t;
}

// The code palettes --code-theme takes, and a gallery page with every theme
// in both views.
TEST_F(ThemesPreviewTest, CodeThemesAndGallery) {
  // code_themes comes back even without --gallery.
  json data = success(run({"wechat", "themes"}));
  std::vector<std::string> palettes = data["code_themes"];
  EXPECT_NE(std::find(palettes.begin(), palettes.end(), "Dracula"), palettes.end());
  // The palette names must arrive sorted.
  EXPECT_TRUE(std::is_sorted(palettes.begin(), palettes.end()));

  // A user theme that gives only a name and one colour still renders in the gallery.
  work_.write(".quillo/themes/mine.yaml", "name: 我的主题\ncolors:\n  primary: \"#123456\"\n");
  data = success(run({"wechat", "themes", "--gallery", "gallery.html"}));
  EXPECT_EQ(data["gallery"], "gallery.html");
  // 5 built-ins + mine = 6; mine replaces no built-in.
  EXPECT_EQ(data["gallery_themes"].size(), kBuiltIn.size() + 1);
  std::string page = testing::readAll(work_.path() + "/gallery.html");
  for (const std::string& name : kBuiltIn) EXPECT_THAT(page, HasSubstr("<h2>" + name + "</h2>"));
  EXPECT_THAT(page, HasSubstr("<h2>mine</h2>"));
  // Each theme is shown in a dark column as well as a light one, and the dark one carries
  // data-darkmode-* colours.
  EXPECT_THAT(page, HasSubstr("class=\"col dark\""));
  EXPECT_THAT(page, HasSubstr("data-darkmode-color"));
}

TEST_F(ThemesPreviewTest, ThemesShowGivesTheFileTheFlagWouldUse) {
  for (const std::string& name : kBuiltIn) {
    json data = success(run({"wechat", "themes", "show", name}));
    // With no override present, show returns the shipped file unchanged.
    EXPECT_EQ(data["yaml"], builtInThemeFile(name)) << name;
    EXPECT_EQ(data["source"], "builtin");
  }
  // A local file named after a built-in takes precedence in show too.
  std::string own = "name: default\ncolors:\n  primary: \"#000000\"\n";
  work_.write(".quillo/themes/default.yaml", own);
  json data = success(run({"wechat", "themes", "show", "default"}));
  EXPECT_EQ(data["yaml"], own);
  EXPECT_EQ(data["source"], "file");
  // The path is relative because the override lives under the working directory.
  EXPECT_EQ(data["path"], ".quillo/themes/default.yaml");
}

TEST_F(ThemesPreviewTest, UnknownThemesListTheAvailableNames) {
  work_.write("post.md", "text\n");
  work_.write(".quillo/themes/mine.yaml", "name: mine\n");
  // Sorted by name: "mine" falls between "midnight" and "minimal". The list includes user themes
  // from the working directory.
  json available =
      json::array({"default", "midnight", "mine", "minimal", "newspaper", "tech-modern"});
  // Three different commands must give the same error and the same list of names.
  const std::vector<std::vector<std::string>> runs = {
      {"wechat", "themes", "show", "nope"},
      {"wechat", "convert", "-i", "post.md", "-t", "nope"},
      {"wechat", "preview", "-i", "post.md", "-t", "nope"},
  };
  for (const auto& args : runs) {
    json error = failure(run(args), "INVALID_INPUT");
    EXPECT_EQ(error["message"], "theme not found: nope") << args[1];
    EXPECT_EQ(error["details"]["available"], available) << args[1];
  }
  // None of the three failures wrote output; only the files the test created remain.
  EXPECT_EQ(filesIn(work_.path()),
            (std::vector<std::string>{".quillo", ".quillo/themes", ".quillo/themes/mine.yaml",
                                      "post.md"}));

  // An empty name, a missing argument and an unknown subcommand each get their own message.
  EXPECT_EQ(failure(run({"wechat", "themes", "show", ""}), "INVALID_INPUT")["message"],
            "theme name is required");
  EXPECT_EQ(failure(run({"wechat", "themes", "show"}), "INVALID_INPUT")["message"],
            "accepts 1 arg(s), received 0");
  EXPECT_EQ(failure(run({"wechat", "themes", "nope"}), "INVALID_INPUT")["message"],
            "unknown command \"nope\" for \"quillo wechat themes\"");
}

TEST_F(ThemesPreviewTest, MistakesAgentsMakeGetAWayOut) {
  work_.write("post.md", "# 标题\n\n正文\n");
  // A top-level command that exists only under wechat is answered with a suggestion.
  EXPECT_EQ(failure(run({"convert", "-i", "post.md"}), "INVALID_INPUT")["message"],
            "unknown command \"convert\" for \"quillo\"\n\nDid you mean this?\n\twechat convert\n");
  // A bare file argument is refused with the full command line that would work.
  EXPECT_EQ(failure(run({"wechat", "convert", "post.md"}), "INVALID_INPUT")["message"],
            "unknown command \"post.md\" for \"quillo wechat convert\"\n\n"
            "pass the Markdown file with --input (-i): quillo wechat convert --input post.md");
  EXPECT_EQ(failure(run({"wechat", "preview", "post.md"}), "INVALID_INPUT")["message"],
            "unknown command \"post.md\" for \"quillo wechat preview\"\n\n"
            "pass the Markdown file with --input (-i): quillo wechat preview --input post.md");
  // A name containing a space is single-quoted in the suggested command, so the suggestion can be
  // pasted into a shell as is.
  EXPECT_EQ(failure(run({"wechat", "convert", "my post.md"}), "INVALID_INPUT")["message"],
            "unknown command \"my post.md\" for \"quillo wechat convert\"\n\n"
            "pass the Markdown file with --input (-i): quillo wechat convert --input 'my post.md'");
  // "-" reads standard input, as --stdin does.
  json fromDash = success(run({"wechat", "convert", "-i", "-"}, "# 来自 stdin\n\n正文\n"));
  // Standard input is reported as "<stdin>", not as "-".
  EXPECT_EQ(fromDash["input"], "<stdin>");
  EXPECT_EQ(fromDash["title"], "来自 stdin");
  json fromFlag = success(run({"wechat", "convert", "--stdin"}, "# 来自 stdin\n\n正文\n"));
  // Both ways of reading standard input produce identical HTML.
  EXPECT_EQ(fromDash["html"], fromFlag["html"]);
}

TEST_F(ThemesPreviewTest, ThemeNamesCannotReachTheConfiguration) {
  // Stores a value in the configuration whose text can later be searched for in the output.
  ASSERT_EQ(run({"config", "set", "wechat.app_secret", "S3CR3T-VALUE"}).exitCode, 0);
  // Creates the home theme directory so that a "../" in a name has a real directory to climb out
  // of.
  std::filesystem::create_directories(home_.path() + "/.quillo/themes");
  work_.write("post.md", "# T\n\nbody\n");
  // The theme is chosen by front matter instead of -t.
  work_.write("front.md", "---\ntheme: ../config\n---\n# T\n\nbody\n");
  // Every way a theme name enters the program: show, -t, front matter, and preview with -o.
  const std::vector<std::vector<std::string>> roads = {
      {"wechat", "themes", "show", "../config"},
      {"wechat", "convert", "-i", "post.md", "-t", "../config"},
      {"wechat", "convert", "-i", "front.md"},
      {"wechat", "preview", "-i", "post.md", "-t", "../../.quillo/config", "-o", "p.html"},
  };
  for (const auto& args : roads) {
    ProcessResult r = run(args);
    json error = failure(r, "INVALID_INPUT");
    // Each route refuses the name as invalid rather than reading the file it points at.
    EXPECT_THAT(error["message"].get<std::string>(), HasSubstr("invalid theme name"));
    // The stored value never appears in the output, not even inside the error text.
    EXPECT_THAT(r.out, Not(HasSubstr("S3CR3T")));
  }
  // The preview route fails before writing its page.
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/p.html"));
}

// A PNG of two pixels, red and blue.
std::string tinyPng() {
  static const unsigned char kBytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b,
      0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00, 0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
      0xcf, 0xc0, 0xc0, 0xf0, 0x9f, 0x01, 0x00, 0x07, 0xfe, 0x01, 0xfe, 0x2f, 0x1b, 0x5f, 0x4e,
      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // sizeof gives the whole array, zero bytes included. Building the string from a bare const char*
  // would stop at the first zero byte.
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

TEST_F(ThemesPreviewTest, PreviewWritesOneSelfContainedPage) {
  // The image sits in a subdirectory next to the post, so the image path is resolved against the
  // post's directory.
  work_.write("posts/img/dot.png", tinyPng());
  work_.write("posts/post.md",
              "# "
              "预览\n\n正文\n\n![点](img/dot.png)\n\n![远程](https://example.com/"
              "a.png)\n\n![缺](img/missing.png)\n");
  // With no -o, the page is written beside the input as <name>.preview.html.
  json data = success(run({"wechat", "preview", "-i", "posts/post.md", "-t", "newspaper"}));
  EXPECT_EQ(data["html_path"], "posts/post.preview.html");
  EXPECT_EQ(data["input"], "posts/post.md");
  EXPECT_EQ(data["title"], "预览");
  EXPECT_EQ(data["theme"], "newspaper");
  // png_path appears only when --png is given.
  EXPECT_FALSE(data.contains("png_path"));
  // Only the missing local image warns; the remote one is left as it is without a warning.
  ASSERT_EQ(data["warnings"].size(), 1u) << data;
  EXPECT_THAT(data["warnings"][0].get<std::string>(), HasSubstr("img/missing.png"));

  std::string page = testing::readAll(work_.path() + "/posts/post.preview.html");
  EXPECT_THAT(page, HasSubstr("Content-Security-Policy"));
  // The article is laid out in a 375px column.
  EXPECT_THAT(page, HasSubstr("width:375px"));
  EXPECT_THAT(page, HasSubstr("body{background:#f5f0e8}"));  // newspaper's page colour
  // The local image is inlined as a base64 data URI, so the page needs no other files.
  EXPECT_THAT(page, HasSubstr("src=\"data:image/png;base64,iVBORw0KGgo"));
  EXPECT_THAT(page, HasSubstr("src=\"https://example.com/a.png\""));
  // The original relative src does not survive.
  EXPECT_THAT(page, Not(HasSubstr("src=\"img/dot.png\"")));

  // -o chooses the path; standard input needs it.
  data = success(run({"wechat", "preview", "--stdin", "-o", "out/page.html"}, "正文\n"));
  EXPECT_EQ(data["html_path"], "out/page.html");
  EXPECT_TRUE(std::filesystem::exists(work_.path() + "/out/page.html"));
  // "-i -" counts as standard input and so needs -o as well.
  EXPECT_EQ(failure(run({"wechat", "preview", "-i", "-"}, "正文\n"), "INVALID_INPUT")["message"],
            "--output is required when the Markdown comes from stdin");
}

TEST_F(ThemesPreviewTest, PreviewOfAMissingFileWritesNothing) {
  EXPECT_EQ(failure(run({"wechat", "preview", "-i", "gone.md"}), "FILE_NOT_FOUND")["message"],
            "input file not found: gone.md");
  EXPECT_EQ(failure(run({"wechat", "preview"}), "INVALID_INPUT")["message"],
            "either --input or --stdin is required");
  // Neither failure created a file or directory.
  EXPECT_TRUE(filesIn(work_.path()).empty());
}

TEST_F(ThemesPreviewTest, PreviewWithoutChromiumSaysSoAndWritesNothing) {
  work_.write("post.md", "正文\n");
  // PATH names a directory that does not exist, so no chromium can be found.
  env_["PATH"] = work_.path() + "/no-bin";
  json error =
      failure(run({"wechat", "preview", "-i", "post.md", "--png", "shot.png"}), "INVALID_INPUT");
  EXPECT_THAT(error["message"].get<std::string>(), HasSubstr("no chromium is on PATH"));
  // The missing browser is detected before the page is written, and only the input is left.
  EXPECT_EQ(filesIn(work_.path()), std::vector<std::string>{"post.md"});
}

// The page is written before the screenshot is taken. This test checks that a failed screenshot
// removes the page as well.
TEST_F(ThemesPreviewTest, AFailedScreenshotLeavesNeitherPageNorPicture) {
  work_.write("post.md", "正文\n");
  // A browser that fails, and one that exits without a picture.
  for (const char* body : {"exit 3", "exit 0"}) {
    // A fake chromium: the first pass exits non-zero, the second exits 0 but writes no picture.
    std::string bin = home_.write("bin/chromium", std::string("#!/bin/sh\n") + body + "\n");
    // Makes the script executable for its owner.
    std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
    // The fake comes first on PATH; /usr/bin and /bin stay so that sh and other tools still
    // resolve.
    env_["PATH"] = home_.path() + "/bin:/usr/bin:/bin";
    json error =
        failure(run({"wechat", "preview", "-i", "post.md", "--png", "shot.png"}), "INTERNAL_ERROR");
    EXPECT_THAT(error["message"].get<std::string>(), HasSubstr("screenshot shot.png: chromium"))
        << body;
    // After either failure, only post.md remains.
    EXPECT_EQ(filesIn(work_.path()), std::vector<std::string>{"post.md"}) << body;
  }
}

// Runs chromium on a file and returns the DOM after scripts ran, or nothing
// when no chromium is installed.
std::optional<std::string> dumpDom(const std::string& url, const std::string& profile) {
  // The profile and URL are passed as $1 and $2, after "sh" as $0, so they never become part of
  // the script text. Exit 127 is the code used here when command -v finds no chromium.
  ProcessResult r = testing::runProcess(
      "/bin/sh", {"-c",
                  "command -v chromium >/dev/null || exit 127; exec chromium --headless "
                  "--no-sandbox --disable-gpu --disable-quic --no-first-run "
                  "--disable-background-networking --disable-component-update --disable-sync "
                  "--user-data-dir=\"$1\" --dump-dom \"$2\" 2>/dev/null",
                  "sh", profile, url});
  // A chromium that itself exited with 127 would also be read as absent.
  if (r.exitCode == 127) return std::nullopt;
  // Any other non-zero exit fails the test, but the output is still returned.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

TEST_F(ThemesPreviewTest, BrowserRunsOnlyThePagesOwnSwitch) {
  // Every way an article might try to run script; each would mark the page.
  work_.write(
      "post.md",
      "# 标题\n\n正文\n\n"
      "<script>document.documentElement.setAttribute('data-pwned', 'script')</script>\n\n"
      "<img src=\"nope.png\" onerror=\"document.documentElement.setAttribute("
      "'data-pwned', 'onerror')\">\n\n"
      "<svg onload=\"document.documentElement.setAttribute('data-pwned', 'svg')\"></svg>\n\n"
      "<button id=\"quillo-mode\">假的</button>\n");
  // The page is generated without a browser, so this part runs even where chromium is missing.
  success(run({"wechat", "preview", "-i", "post.md"}));
  std::string page = work_.path() + "/post.preview.html";
  std::string raw = testing::readAll(page);
  // The attempts are present in the file. Their absence from the DOM below therefore shows that
  // they did not run, not that they were stripped.
  ASSERT_THAT(raw, HasSubstr("data-pwned"));  // the article's attempts are in the page

  // One profile directory serves both browser runs.
  TempDir profile;
  auto light = dumpDom("file://" + page, profile.path());
  if (!light) GTEST_SKIP() << "chromium is not installed";
  // data-mode is set only by the page's own script, so its presence shows that script ran.
  EXPECT_THAT(*light, HasSubstr("data-mode=\"light\""));  // the page's own script ran
  EXPECT_THAT(*light, Not(HasSubstr("data-pwned=")));
  // The button shows the page's own label, not the article's fake button with the same id.
  EXPECT_THAT(*light, HasSubstr(">深色</button>"));

  // "#dark" starts in dark mode: the data-darkmode-* colours are applied.
  auto dark = dumpDom("file://" + page + "#dark", profile.path());
  ASSERT_TRUE(dark);
  EXPECT_THAT(*dark, HasSubstr("data-mode=\"dark\""));
  EXPECT_THAT(*dark, HasSubstr(">浅色</button>"));
  // 200 is 0xc8, the dark text colour of the default theme, as computed by the browser.
  EXPECT_THAT(*dark, HasSubstr("color: rgb(200, 200, 200)"));  // default's dark text #c8c8c8
  EXPECT_THAT(*dark, Not(HasSubstr("data-pwned=")));
}

TEST_F(ThemesPreviewTest, PreviewTakesAScreenshot) {
  if (testing::runProcess("/bin/sh", {"-c", "command -v chromium"}).exitCode != 0) {
    GTEST_SKIP() << "chromium is not installed";
  }
  work_.write("post.md", "# 截图\n\n正文\n");
  // The directory for the picture does not exist beforehand.
  json data = success(run({"wechat", "preview", "-i", "post.md", "--png", "shots/post.png"}));
  EXPECT_EQ(data["png_path"], "shots/post.png");
  std::string png = testing::readAll(work_.path() + "/shots/post.png");
  ASSERT_GT(png.size(), 1000u);
  ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
  // IHDR: width and height, big-endian, right after the chunk header.
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 3]));
  };
  // The width is at offset 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type. The
  // height follows at 20. The width matches the 375px column.
  EXPECT_EQ(be32(16), 375u);
  EXPECT_EQ(be32(20), 812u);
  // A screenshot also leaves the HTML page at its default path.
  EXPECT_TRUE(std::filesystem::exists(work_.path() + "/post.preview.html"));
}

TEST_F(ThemesPreviewTest, ThemeNamesComplete) {
  // A user theme in the working directory must be offered alongside the built-ins.
  work_.write(".quillo/themes/mine.yaml", "name: mine\n");
  std::string script = run({"completion", "bash"}).out;
  work_.write("completion.bash", script);
  // Completes the way bash would: the words so far, the cursor on the last.
  auto complete = [&](const std::string& words) {
    // Fills COMP_WORDS and COMP_CWORD the way bash does, with the cursor on the last word, then
    // calls the script's __quillo_complete. The replies are sorted so they can be compared as one
    // string.
    return testing::runProcess(
               "/bin/bash",
               {"-c", "source ./completion.bash; COMP_WORDS=(" + words +
                          "); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); __quillo_complete; "
                          "printf '%s\\n' \"${COMPREPLY[@]}\" | sort"},
               runOptions())
        .out;
  };
  // An empty word offers all six names: the 5 built-ins plus mine.
  EXPECT_EQ(complete("quillo wechat convert -t ''"),
            "default\nmidnight\nmine\nminimal\nnewspaper\ntech-modern\n");
  // The prefix "mi" matches three themes, and --theme completes just as -t does.
  EXPECT_EQ(complete("quillo wechat preview --theme mi"), "midnight\nmine\nminimal\n");
  // draft create takes a theme too.
  EXPECT_EQ(complete("quillo wechat draft create -t te"), "tech-modern\n");
  EXPECT_EQ(complete("quillo wechat themes show n"), "newspaper\n");
  // Subcommand names complete as well as theme names.
  EXPECT_EQ(complete("quillo wechat th"), "themes\n");
  // For the other shells, only the generated script text is checked: the theme flag, show, a
  // built-in name and the user theme directory.
  for (const char* shell : {"zsh", "fish", "powershell"}) {
    std::string s = run({"completion", shell}).out;
    EXPECT_THAT(s, HasSubstr("quillo wechat preview|--theme")) << shell;
    EXPECT_THAT(s, HasSubstr("quillo wechat themes show|")) << shell;
    EXPECT_THAT(s, HasSubstr("tech-modern")) << shell;
    EXPECT_THAT(s, HasSubstr(".quillo/themes")) << shell;
  }
}

}  // namespace
}  // namespace quillo
