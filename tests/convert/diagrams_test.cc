#include "convert/diagrams.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "base/scratch_dir.h"
#include "convert/drawing_error.h"
#include "diagram/chromium.h"
#include "diagram/mermaid_script.h"
#include "diagram/readable_width.h"
#include "html/selector.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace quillo::convert {
namespace {

std::string attrEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

// A fenced mermaid block as the Markdown writer gives it.
std::string diagramBlock(std::string_view source, int line) {
  return "<pre data-diagram-source=\"" + attrEscape(source) + "\" data-diagram-line=\"" +
         std::to_string(line) + "\"><code class=\"language-mermaid\">" + attrEscape(source) +
         "</code></pre>\n";
}

std::string render(const html::FragmentDoc& doc) {
  auto out = html::renderFragment(doc);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

// A folder holding an executable shell script under the browser name that
// is looked for first.
std::string fakeChromium(const base::ScratchDir& dir, const std::string& body) {
  const std::string path = dir.path() + "/chromium-headless-shell";
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return dir.path();
}

// Every test draws into a fresh home, so no test finds another's drawings
// in the cache, nor leaves its own in the user's.
class DiagramsTest : public ::testing::Test {
 protected:
  testing::TempDir home_;
  testing::ScopedEnv homeEnv_{"HOME", home_.path()};

  std::string cacheDir() const { return home_.path() + "/.quillo/cache/diagrams"; }
};

// PATH with a browser first that notes each launch in `counter`, then
// hands over to the real one.
std::string countingChromium(const base::ScratchDir& dir, const std::string& counter) {
  return fakeChromium(
             dir, "echo x >> '" + counter + "'\nexec '" + diagram::findChromium() + "' \"$@\"") +
         ":" + std::getenv("PATH");
}

// The article drawn, as text; empty (and a test failure) when it failed.
std::string drawArticle(const std::string& article) {
  auto doc = html::newFragmentDoc(article);
  EXPECT_TRUE(doc.has_value());
  if (!doc) return "";
  std::vector<std::string> warnings;
  auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
  EXPECT_TRUE(drawn.has_value()) << drawn.error().text();
  return drawn ? render(*doc) : "";
}

bool canDraw() { return !diagram::findChromium().empty() && !diagram::findMermaidScript().empty(); }

// The flag shape is drawn with random wobble; the directive asks for HTML
// labels, which would be lost in the editor.
const char* kFlowchart =
    "%%{init: {\"htmlLabels\": true, \"flowchart\": {\"htmlLabels\": true}}}%%\n"
    "flowchart LR\n  A[Start] --> B{Ok?}\n  B -->|yes| C[中文]\n  C --> D>Flag]";
const char* kSequence = "sequenceDiagram\n  Alice->>Bob: Hello\n  Bob-->>Alice: Hi";
const char* kPie = "pie title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85";

TEST_F(DiagramsTest, DrawsEveryBlockInOneLaunchAsCleanSvg) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  const std::string article = "<p>intro</p>\n" + diagramBlock(kFlowchart, 3) +
                              diagramBlock(kSequence, 9) + "<ul><li>" + diagramBlock(kPie, 15) +
                              "</li></ul>\n<pre><code>plain code</code></pre>\n";
  base::ScratchDir wrapper("quillo-test");
  const std::string counter = wrapper.path() + "/launches";
  testing::ScopedEnv path("PATH", countingChromium(wrapper, counter));

  std::vector<std::string> rendered;
  for (int run = 0; run < 2; ++run) {
    auto doc = html::newFragmentDoc(article);
    ASSERT_TRUE(doc.has_value());
    std::vector<std::string> warnings;
    auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().text();
    EXPECT_TRUE(warnings.empty());
    rendered.push_back(render(*doc));

    EXPECT_EQ(html::find(*doc, "pre").size(), 1u) << "only the plain code block stays";
    std::vector<html::Node*> svgs;
    for (html::Node* n = doc->root(); n != nullptr; n = html::nextInSubtree(n, doc->root())) {
      if (n->isElement() && n->ns == "svg" && n->data == "svg") svgs.push_back(n);
    }
    ASSERT_EQ(svgs.size(), 3u);
    for (html::Node* svg : svgs) {
      EXPECT_TRUE(svg->parent()->isElement("section"));
      EXPECT_THAT(html::getAttr(svg->parent(), "style"),
                  ::testing::StartsWith("text-align: center; margin: 1em 0;"));
      // No card colour of its own: the drawing follows the page's.
      EXPECT_THAT(std::string(html::getAttr(svg->parent(), "style")),
                  ::testing::AllOf(::testing::HasSubstr("; color: #333333"),
                                   ::testing::Not(::testing::HasSubstr("background"))));
      EXPECT_FALSE(html::getAttr(svg, "viewBox").empty());
      EXPECT_FALSE(html::getAttr(svg, "width").empty());
      EXPECT_FALSE(html::getAttr(svg, "height").empty());
      EXPECT_THAT(std::string(html::getAttr(svg, "style")),
                  ::testing::ContainsRegex("^(min-width:[0-9]+px;)?max-width:100%;height:auto;"));
    }
  }
  EXPECT_EQ(rendered[0], rendered[1]) << "the same article must give the same bytes";
  EXPECT_EQ(testing::readAll(counter), "x\n") << "one launch, then drawings from the cache";

  const std::string& out = rendered[0];
  for (const char* gone : {"<style", "<defs", "<marker", "<foreignObject",
                           " id=", " class=", "clip-path", "marker-", "url(", "data-diagram"}) {
    EXPECT_EQ(out.find(gone), std::string::npos) << gone;
  }
  // The labels are text, the arrowheads paths of their own at the line ends.
  for (const char* text : {">Start<", ">中文<", ">Hello<", ">Dogs<"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text;
  }
  EXPECT_NE(out.find("<g transform=\"translate("), std::string::npos);
  EXPECT_NE(out.find("rotate("), std::string::npos);
  EXPECT_NE(out.find("font-family:"), std::string::npos);
  EXPECT_NE(out.find("fill:#"), std::string::npos);
}

// The same diagram in two themes: each drawing takes its theme's outline
// colour and none of the other's, its labels and lines the text colour in
// effect (so that they turn light with the page in dark mode), its pale
// boxes see-through tints; the cache keeps the two apart and draws neither
// again.
TEST_F(DiagramsTest, DrawsInTheThemesColoursThatFollowThePage) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  diagram::Palette blue;
  diagram::Palette brown;
  brown.text = "#2c2416";
  brown.page = "#f5f0e8";
  brown.border = brown.chip = "#8b4513";
  brown.fill = "#ecdfd0";
  brown.secondFill = "#e3cdb7";
  brown.thirdFill = "#ebe5dc";
  base::ScratchDir wrapper("quillo-test");
  const std::string counter = wrapper.path() + "/launches";
  testing::ScopedEnv path("PATH", countingChromium(wrapper, counter));
  const std::string article = diagramBlock(kFlowchart, 1);
  auto drawIn = [&](const diagram::Palette& palette) {
    auto doc = html::newFragmentDoc(article);
    EXPECT_TRUE(doc.has_value());
    std::vector<std::string> warnings;
    auto drawn = drawDiagrams(*doc, palette, warnings);
    EXPECT_TRUE(drawn.has_value()) << drawn.error().text();
    return render(*doc);
  };
  const std::string inBlue = drawIn(blue);
  const std::string inBrown = drawIn(brown);
  EXPECT_EQ(testing::readAll(counter), "x\nx\n") << "one launch per theme";
  EXPECT_EQ(drawIn(blue), inBlue);
  EXPECT_EQ(drawIn(brown), inBrown);
  EXPECT_EQ(testing::readAll(counter), "x\nx\n") << "both kept apart in the cache";

  for (const auto& [out, own, other] : {std::tuple{inBlue, blue, brown}, {inBrown, brown, blue}}) {
    EXPECT_NE(out.find("stroke:" + own.border), std::string::npos) << out;
    EXPECT_EQ(out.find(other.border), std::string::npos) << out;
    EXPECT_NE(out.find("fill:currentColor"), std::string::npos) << out;
    EXPECT_NE(out.find("stroke:currentColor"), std::string::npos) << out;
    // Neither the text colour nor a pale box colour is painted as it is.
    for (const std::string& fixed : {own.text, own.fill, own.page}) {
      EXPECT_EQ(out.find(":" + fixed + ";"), std::string::npos) << fixed << " in " << out;
    }
    EXPECT_THAT(out, ::testing::ContainsRegex("fill-opacity:0\\.[0-9]+"));
    for (const char* grey : {"#ececff", "#9370db", "#f4f4f4"}) {
      EXPECT_EQ(out.find(grey), std::string::npos) << "Mermaid's default " << grey;
    }
  }
}

// Shrunk to a phone's column, a wide diagram's labels would be too small to
// read: a flowchart from left to right is drawn from top to bottom instead,
// and what stays wide keeps a width at which its labels read and scrolls
// sideways in its card.
TEST_F(DiagramsTest, WideDiagramsStayReadable) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  const std::string sideways =
      "flowchart LR\n  A[读取] --> B[解析] --> C[渲染] --> D[内联] --> E[公式] --> F[图表]"
      " --> G[深色] --> H[草稿]";
  const std::string sequence =
      "sequenceDiagram\n  participant A as 用户\n  participant B as 客户端\n"
      "  participant C as 网关\n  participant D as 认证\n  participant E as 业务\n"
      "  participant F as 数据库\n  A->>F: 请求\n  F-->>A: 回答";
  auto doc = html::newFragmentDoc(diagramBlock(sideways, 1) + diagramBlock(sequence, 5));
  ASSERT_TRUE(doc.has_value());
  std::vector<std::string> warnings;
  auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().text();
  std::vector<html::Node*> svgs = html::find(*doc, "svg");
  ASSERT_EQ(svgs.size(), 2u);

  const double width = std::stod(std::string(html::getAttr(svgs[0], "width")));
  const double height = std::stod(std::string(html::getAttr(svgs[0], "height")));
  EXPECT_GT(height, 2 * width) << "drawn from top to bottom";
  EXPECT_LE(width, diagram::kColumnPixels);
  EXPECT_EQ(html::getAttr(svgs[0], "style").find("min-width"), std::string_view::npos);
  EXPECT_EQ(html::getAttr(svgs[0]->parent(), "style").find("overflow"), std::string_view::npos);

  std::smatch shown;
  const std::string style(html::getAttr(svgs[1], "style"));
  ASSERT_TRUE(std::regex_search(style, shown, std::regex("^min-width:([0-9]+)px;"))) << style;
  EXPECT_GT(std::stoi(shown[1]), diagram::kColumnPixels);
  EXPECT_THAT(std::string(html::getAttr(svgs[1]->parent(), "style")),
              ::testing::EndsWith("; overflow-x: auto"));
}

// The browser's crash reports, caches and temporary files stay inside its
// scratch folder, which goes with them; only the drawing is kept, in the
// diagram cache.
TEST_F(DiagramsTest, DrawingLeavesNothingInHomeOrTemporaryFolder) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  testing::TempDir home, tmp;
  testing::ScopedEnv homeEnv("HOME", home.path());
  testing::ScopedEnv tmpEnv("TMPDIR", tmp.path());
  auto doc = html::newFragmentDoc(diagramBlock(kSequence, 1));
  ASSERT_TRUE(doc.has_value());
  std::vector<std::string> warnings;
  auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().text();
  const std::string kept = home.path() + "/.quillo/cache/diagrams";
  for (const std::string& dir : {home.path(), tmp.path()}) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      const std::string path = e.path().string();
      if (!kept.starts_with(path) && !(path.starts_with(kept + "/") && path.ends_with(".json"))) {
        left.push_back(path);
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << dir;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(DiagramsTest, SyntaxErrorsListEveryBadBlock) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  const std::string bad1 = "flowchart TD\n  A --> ";
  const std::string bad2 = "sequenceDiagram\n  Alice->>: no receiver";
  const std::string article =
      diagramBlock(kFlowchart, 1) + diagramBlock(bad1, 6) + diagramBlock(bad2, 12);
  auto doc = html::newFragmentDoc(article);
  ASSERT_TRUE(doc.has_value());
  const std::string before = render(*doc);
  std::vector<std::string> warnings;
  auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
  ASSERT_FALSE(drawn.has_value());
  const auto* problem = drawn.error().find<DrawingError>();
  ASSERT_NE(problem, nullptr) << drawn.error().text();
  EXPECT_EQ(problem->Kind(), "diagrams");
  ASSERT_EQ(problem->Problems().size(), 2u);
  EXPECT_EQ(problem->Problems()[0].line, 6);
  EXPECT_EQ(problem->Problems()[0].source, bad1);
  EXPECT_EQ(problem->Problems()[1].line, 12);
  EXPECT_EQ(problem->Problems()[1].source, bad2);
  for (const DrawingProblem& p : problem->Problems()) {
    EXPECT_NE(p.message.find("error"), std::string::npos) << p.message;
  }
  EXPECT_EQ(drawn.error().text().rfind("mermaid diagram at line 6: ", 0), 0u);
  EXPECT_EQ(render(*doc), before) << "nothing changes when an article is refused";
}

TEST_F(DiagramsTest, NothingIsFetched) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  // A loopback listener that a diagram's image points at: no connection may
  // arrive while the diagram is drawn.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.png";
  const std::string source =
      "flowchart TD\n  A@{ img: \"" + url + "\", label: \"pic\", w: 60, h: 60 }\n  A --> B";
  auto doc = html::newFragmentDoc(diagramBlock(source, 4));
  ASSERT_TRUE(doc.has_value());
  std::vector<std::string> warnings;
  auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the browser connected to " << url;
  close(listener);
  // The image cannot load, so Mermaid refuses the diagram.
  ASSERT_FALSE(drawn.has_value());
  EXPECT_NE(drawn.error().find<DrawingError>(), nullptr) << drawn.error().text();
}

TEST_F(DiagramsTest, WithoutChromiumBlocksStayCode) {
  base::ScratchDir empty("quillo-test");
  testing::ScopedEnv path("PATH", empty.path());
  auto doc = html::newFragmentDoc(diagramBlock(kFlowchart, 2) + diagramBlock(kPie, 8));
  ASSERT_TRUE(doc.has_value());
  std::vector<std::string> warnings;
  ASSERT_TRUE(drawDiagrams(*doc, diagram::Palette{}, warnings).has_value());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(
                "Chromium was not found (install the Debian package chromium-headless-shell)"),
            std::string::npos);
  const std::string out = render(*doc);
  EXPECT_EQ(out.find("data-diagram"), std::string::npos) << out;
  EXPECT_EQ(html::find(*doc, "pre").size(), 2u);
  EXPECT_NE(out.find("A[Start] --&gt; B{Ok?}"), std::string::npos) << out;
}

TEST_F(DiagramsTest, ABrokenBrowserIsAnErrorNotAHang) {
  if (diagram::findMermaidScript().empty()) GTEST_SKIP() << "mermaid.min.js missing";
  struct {
    const char* body;
    const char* want;
  } cases[] = {
      {"exec /bin/sleep 30", "draw mermaid diagrams: chromium did not finish within 1 s"},
      {"exit 3", "draw mermaid diagrams: chromium failed with status"},
      {"exit 0", "draw mermaid diagrams: the diagram page did not finish"},
  };
  for (const auto& c : cases) {
    base::ScratchDir dir("quillo-test");
    testing::ScopedEnv path("PATH", fakeChromium(dir, c.body));
    auto doc = html::newFragmentDoc(diagramBlock(kPie, 1));
    ASSERT_TRUE(doc.has_value());
    std::vector<std::string> warnings;
    auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings, nullptr, 1);
    ASSERT_FALSE(drawn.has_value()) << c.body;
    EXPECT_EQ(drawn.error().text().rfind(c.want, 0), 0u) << drawn.error().text();
  }
}

// Only what the cache does not hold goes to the browser: an article drawn
// before needs none, even one that cannot start; an edited diagram is
// drawn again.
TEST_F(DiagramsTest, OnlyDiagramsNotDrawnBeforeGoToTheBrowser) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  const std::string article = diagramBlock(kSequence, 1) + diagramBlock(kPie, 5);
  const std::string first = drawArticle(article);
  ASSERT_NE(first.find(">Dogs<"), std::string::npos);

  base::ScratchDir broken("quillo-test");
  {
    testing::ScopedEnv path("PATH", fakeChromium(broken, "exit 3"));
    EXPECT_EQ(drawArticle(article), first);
    auto doc = html::newFragmentDoc(diagramBlock(kSequence, 1) +
                                    diagramBlock("pie title Pets\n  \"Birds\" : 3", 5));
    std::vector<std::string> warnings;
    auto drawn = drawDiagrams(*doc, diagram::Palette{}, warnings);
    ASSERT_FALSE(drawn.has_value()) << "the edited diagram went to the browser";
    EXPECT_NE(drawn.error().text().find("chromium failed"), std::string::npos);
  }
  const std::string edited =
      drawArticle(diagramBlock(kSequence, 1) + diagramBlock("pie title Pets\n  \"Birds\" : 3", 5));
  EXPECT_NE(edited.find(">Birds<"), std::string::npos);
  EXPECT_EQ(edited.find(">Dogs<"), std::string::npos);
}

// A damaged entry is drawn again and replaced; a cache folder that is a
// symbolic link is neither read nor written.
TEST_F(DiagramsTest, DamagedOrLinkedCacheIsDrawnAgain) {
  if (!canDraw()) GTEST_SKIP() << "chromium or mermaid.min.js missing";
  base::ScratchDir wrapper("quillo-test");
  const std::string counter = wrapper.path() + "/launches";
  testing::ScopedEnv path("PATH", countingChromium(wrapper, counter));
  const std::string article = diagramBlock(kPie, 1);
  const std::string first = drawArticle(article);
  for (const char* damage : {"{\"svg\": \"<p>not a drawing</p>\", \"smallestLabel\": 1}\n",
                             "{\"svg\": \"<svg\"", "\x01\xff"}) {
    for (const auto& e : std::filesystem::directory_iterator(cacheDir())) {
      std::ofstream(e.path(), std::ios::trunc) << damage;
    }
    EXPECT_EQ(drawArticle(article), first) << damage;
  }
  EXPECT_EQ(drawArticle(article), first);
  EXPECT_EQ(testing::readAll(counter), "x\nx\nx\nx\n") << "once, and once per damage";

  testing::TempDir elsewhere;
  std::filesystem::remove_all(cacheDir());
  std::filesystem::create_directory_symlink(elsewhere.path(), cacheDir());
  EXPECT_EQ(drawArticle(article), first);
  EXPECT_EQ(drawArticle(article), first);
  EXPECT_EQ(testing::readAll(counter), "x\nx\nx\nx\nx\nx\n");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace quillo::convert
