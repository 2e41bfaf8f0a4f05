// The preview page builder: what the page holds around the article, and the
// helpers that embed local pictures.
#include "preview/page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "preview/images.h"
#include "support/run_process.h"

namespace quillo::preview {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// embedLocalImages replaces the src of a readable local picture with a data URL; the file is found
// relative to the given folder, with %20 decoded. Remote, protocol-relative and data URLs are left
// alone. A file that is not a picture, or is missing, keeps its src and adds one warning, in
// document order.
TEST(PreviewImagesTest, OnlyLocalPicturesAreEmbedded) {
  testing::TempDir dir;
  dir.write("a b.gif", "GIF89a");
  dir.write("notes.txt", "not a picture");
  auto doc = html::newFragmentDoc(
      "<img src=\"a%20b.gif\"><img src=\"https://x/y.png\"><img src=\"//x/y.png\">"
      "<img src=\"data:image/png;base64,AA\"><img src=\"notes.txt\"><img src=\"gone.png\">");
  ASSERT_TRUE(doc);
  std::vector<std::string> warnings = embedLocalImages(*doc, dir.path());
  auto html = html::renderFragment(*doc);
  ASSERT_TRUE(html);
  // The GIF's bytes are embedded base64-encoded under an image/gif type, and every other src is
  // unchanged.
  EXPECT_EQ(*html,
            "<img src=\"data:image/gif;base64,R0lGODlh\"/><img src=\"https://x/y.png\"/>"
            "<img src=\"//x/y.png\"/><img src=\"data:image/png;base64,AA\"/>"
            "<img src=\"notes.txt\"/><img src=\"gone.png\"/>");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[0], HasSubstr("notes.txt: not a known picture format"));
  EXPECT_THAT(warnings[1], HasSubstr("gone.png"));
}

// The Content-Security-Policy must come before <title> and allow scripts only with the page's
// nonce, never eval. The title is HTML-escaped, and the body background comes from the theme.
TEST(PreviewPageTest, PolicyComesFirstAndAllowsOnlyThePagesScript) {
  theme::Theme theme;
  theme.Colors["background"] = theme::PaletteValue::text("#f5f0e8");
  PreviewInput input;
  input.ArticleHTML = "<p>正文</p><script>alert(1)</script>";
  input.Title = "<标题>";
  input.Theme = &theme;
  input.ScriptNonce = "bm9uY2U=";
  auto page = BuildPreviewPage(input);
  ASSERT_TRUE(page);
  const std::string& html = page->HTML;
  size_t policy = html.find("Content-Security-Policy");
  ASSERT_NE(policy, std::string::npos);
  EXPECT_LT(policy, html.find("<title>"));
  EXPECT_THAT(html, HasSubstr("script-src 'nonce-bm9uY2U='; style-src 'unsafe-inline'"));
  EXPECT_THAT(html, Not(HasSubstr("unsafe-eval")));
  EXPECT_THAT(html, HasSubstr("<title>&lt;标题&gt;</title>"));
  EXPECT_THAT(html, HasSubstr("<script nonce=\"bm9uY2U=\">"));
  // The article's script is there, but carries no nonce.
  EXPECT_THAT(html, HasSubstr("<main id=\"quillo-article\"><p>正文</p><script>alert(1)</script>"));
  EXPECT_THAT(html, HasSubstr("body{background:#f5f0e8}"));
}

TEST(PreviewPageTest, ThemeColoursCannotLeaveTheStylesheet) {
  theme::Theme theme;
  // A colour that would close the stylesheet is not used; the #ffffff default appears instead, and
  // nothing from the value reaches the page.
  theme.Colors["background"] = theme::PaletteValue::text("red}</style><script>x()</script>");
  PreviewInput input;
  input.Theme = &theme;
  auto page = BuildPreviewPage(input);
  ASSERT_TRUE(page);
  EXPECT_THAT(page->HTML, Not(HasSubstr("x()")));
  EXPECT_THAT(page->HTML, HasSubstr("body{background:#ffffff}"));
}

// meta refresh, base, link and form tags are removed wherever they sit, while a form's contents
// stay. The policy also blocks any remaining fetch, base change or form submission.
TEST(PreviewPageTest, ArticleMarkupCannotLeaveOrFetch) {
  PreviewInput input;
  input.ArticleHTML =
      "<meta http-equiv=\"refresh\" content=\"0;url=https://evil.example/\">"
      "<base href=\"https://evil.example/\"><p>前<link rel=\"prefetch\" "
      "href=\"https://evil.example/x\">"
      "后</p><form action=\"https://evil.example/\"><p>表单里的字</p><input name=\"q\"></form>"
      "<section><meta http-equiv=\"refresh\" content=\"1\"></section>";
  auto page = BuildPreviewPage(input);
  ASSERT_TRUE(page);
  EXPECT_THAT(page->HTML, Not(HasSubstr("evil.example")));
  EXPECT_THAT(page->HTML, Not(HasSubstr("refresh")));
  EXPECT_THAT(page->HTML,
              HasSubstr("<p>前后</p><p>表单里的字</p><input name=\"q\"/><section></section>"));
  EXPECT_THAT(page->HTML, HasSubstr("default-src 'none'; script-src 'nonce-"));
  EXPECT_THAT(page->HTML, HasSubstr("base-uri 'none'; form-action 'none'"));
}

// Each page needs its own nonce, so two calls must give different values.
TEST(PreviewPageTest, NoncesDiffer) { EXPECT_NE(newScriptNonce(), newScriptNonce()); }

}  // namespace
}  // namespace quillo::preview
