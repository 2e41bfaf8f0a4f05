/*
 * Tests the draft service's CreateDraft path, with a FixedConverter standing in for Markdown
 * conversion and a RecordingClient recording each call that would go to WeChat. Each test adjusts
 * the fixture's input and then checks the converter inputs, the client calls in order, the draft
 * article sent and the returned result. The steps run in this order: conversion, then checks on
 * title, author, images and cover, then body image uploads, then the cover upload, then draft
 * creation, and a failure at one step stops the later ones. The checks gather every problem into
 * one CheckError before anything is sent. A dry run returns the plan without calling the client.
 */
#include "wechat/draft_service.h"

#include <gtest/gtest.h>

#include "support/recording_client.h"
#include "support/run_process.h"
#include "support/test_images.h"
#include "wechat/errors.h"

namespace quillo::wechat {
namespace {

using quillo::testing::png;
using quillo::testing::TempDir;

// Converts every article into the same fixed result and remembers its input.
class FixedConverter : public convert::MarkdownConverter {
 public:
  // Mutable because Convert is const but still has to record every input it receives.
  mutable std::vector<convert::ConvertInput> inputs;
  convert::ConvertResult result;
  base::Error error;

  std::expected<convert::ConvertResult, base::Error> Convert(
      const convert::ConvertInput& input) const override {
    inputs.push_back(input);
    // A set error takes precedence over the result, so a test can make conversion fail without
    // clearing the result.
    if (error) return std::unexpected(error);
    return result;
  }
};

class DraftServiceTest : public ::testing::Test {
 protected:
  // The body image is written under posts/ and MarkdownDir points there, so the converter's
  // relative "a.png" resolves to posts/a.png. The cover sits one level up. The title is padded
  // with spaces so the tests can show that it is sent untrimmed.
  void SetUp() override {
    dir.write("posts/a.png", png("a"));
    dir.write("cover.png", png("cover"));
    converter.result.HTML = R"(<p>body</p><img src="a.png">)";
    converter.result.Digest = "converted digest";
    converter.result.Images = {"a.png"};
    converter.result.Title = "Title from the heading";
    markdown.Title = "  Title  ";
    markdown.Convert.Markdown = "# Title from the heading\n\n![x](a.png)\n";
    markdown.MarkdownDir = dir.path() + "/posts";
    markdown.UploadImages = true;
  }

  // A new service is built on every call, but over the same converter and client, so within one
  // test their recorded inputs and calls add up across create() calls.
  std::expected<CreateDraftResult, base::Error> create(const CreateDraftInput& input) {
    return NewDraftService(converter, client)->CreateDraft(input);
  }

  TempDir dir;
  FixedConverter converter;
  RecordingClient client;
  CreateDraftInput markdown;
};

TEST_F(DraftServiceTest, MarkdownArticleWithImagesAndNoCover) {
  markdown.Convert.ThemeName = "orange";
  markdown.Author = " Ann ";
  markdown.HTML = "<p>ignored</p>";
  markdown.Convert.Options.DarkMode = true;
  auto r = create(markdown);
  ASSERT_TRUE(r) << r.error().text();

  // markdown.HTML is set but the sent body comes from conversion. Only the fields under
  // markdown.Convert reach the converter, and Footnotes keeps its default of false.
  ASSERT_EQ(converter.inputs.size(), 1u);
  EXPECT_EQ(converter.inputs[0].Markdown, markdown.Convert.Markdown);
  EXPECT_EQ(converter.inputs[0].ThemeName, "orange");
  EXPECT_TRUE(converter.inputs[0].Options.DarkMode);
  EXPECT_FALSE(converter.inputs[0].Options.Footnotes);

  // Without a cover the first body image serves, uploaded once as material.
  EXPECT_EQ(client.calls, (std::vector<std::string>{"material-data a.png 21", "draft"}));
  ASSERT_EQ(client.draft.size(), 1u);
  const DraftArticle& sent = client.draft[0];
  EXPECT_EQ(sent.Title, "  Title  ");  // untrimmed, and not the heading's title
  EXPECT_EQ(sent.Author, " Ann ");
  EXPECT_EQ(sent.Digest, "converted digest");
  // The local src is replaced by the address the client answered for that image's upload.
  EXPECT_EQ(sent.Content, R"(<p>body</p><img src="https://wx.example.com/m1">)");
  EXPECT_EQ(sent.ThumbMediaID, "MEDIA_1");
  EXPECT_EQ(sent.ShowCoverPic, 0);
  EXPECT_EQ(sent.ContentSourceURL, "");

  EXPECT_EQ(r->MediaID, "DRAFT_ID");
  EXPECT_EQ(r->Title, "  Title  ");
  EXPECT_EQ(r->Digest, "converted digest");
  EXPECT_EQ(r->ThumbMediaID, "MEDIA_1");
  // No cover was given, so CoverSource names the body image that became the cover.
  EXPECT_EQ(r->CoverSource, "a.png");
  EXPECT_EQ(r->RawResponse, R"({"media_id":"DRAFT_ID"})");
  ASSERT_EQ(r->UploadedImages.size(), 1u);
  EXPECT_EQ(r->UploadedImages[0].WeChatURL, "https://wx.example.com/m1");
}

// Each case shows one rule. A digest given by the caller beats the converted one. With uploads
// off, the src stays local. HTML input gets no converted digest but its images are still uploaded.
// Empty Markdown and empty HTML give an empty body and no images.
TEST_F(DraftServiceTest, BodyAndDigestChoices) {
  struct Case {
    std::string name;
    std::string markdown, html, digest;
    bool upload;
    std::string wantContent, wantDigest;
    size_t wantImages;
  } cases[] = {
      {"markdown with own digest", "# x", "", "mine", true,
       R"(<p>body</p><img src="https://wx.example.com/1">)", "mine", 1},
      {"markdown without uploads", "# x", "", "", false, R"(<p>body</p><img src="a.png">)",
       "converted digest", 1},
      {"html images are uploaded too", "", R"(<img src="a.png">)", "", true,
       R"(<img src="https://wx.example.com/1">)", "", 1},
      {"empty html", "", "", "d", true, "", "d", 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own client so its draft list starts empty. CoverMediaID is EXISTING so no
    // cover upload adds calls.
    RecordingClient fresh;
    CreateDraftInput input = markdown;
    input.Convert.Markdown = c.markdown;
    input.HTML = c.html;
    input.Digest = c.digest;
    input.UploadImages = c.upload;
    input.CoverMediaID = "EXISTING";
    auto r = NewDraftService(converter, fresh)->CreateDraft(input);
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    ASSERT_EQ(fresh.draft.size(), 1u) << c.name;
    EXPECT_EQ(fresh.draft[0].Content, c.wantContent) << c.name;
    EXPECT_EQ(fresh.draft[0].Digest, c.wantDigest) << c.name;
    EXPECT_EQ(r->Digest, c.wantDigest) << c.name;
    EXPECT_EQ(r->UploadedImages.size(), c.wantImages) << c.name;
  }
}

// An existing CoverMediaID wins even when a CoverImage path is also given, and then nothing is
// uploaded. Only when CoverMediaID is empty is the cover file uploaded as material, and its media
// ID becomes the thumb.
TEST_F(DraftServiceTest, CoverChoices) {
  struct Case {
    std::string coverImage, coverMediaID;
    std::vector<std::string> wantCalls;
    std::string wantThumb;
  } cases[] = {
      {"", "EXISTING", {"draft"}, "EXISTING"},
      {dir.path() + "/cover.png", "EXISTING", {"draft"}, "EXISTING"},
      {dir.path() + "/cover.png", "", {"material-data cover.png 25", "draft"}, "MEDIA_1"},
  };
  for (const Case& c : cases) {
    RecordingClient fresh;
    CreateDraftInput input = markdown;
    // Uploads are off, so the only calls left are the one for the cover and the one for the draft.
    input.UploadImages = false;
    input.CoverImage = c.coverImage;
    input.CoverMediaID = c.coverMediaID;
    auto r = NewDraftService(converter, fresh)->CreateDraft(input);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(fresh.calls, c.wantCalls);
    EXPECT_EQ(fresh.draft[0].ThumbMediaID, c.wantThumb);
    EXPECT_EQ(r->ThumbMediaID, c.wantThumb);
  }
}

// The converter's heading title is used only when Title is empty and TitleFromHeading is set. If
// the converter finds no heading, the same input fails with ErrTitleRequired.
TEST_F(DraftServiceTest, TitleFromHeadingOnlyWhenAskedAndFound) {
  markdown.Title = "";
  markdown.TitleFromHeading = true;
  auto r = create(markdown);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Title, "Title from the heading");
  EXPECT_TRUE(r->TitleFromHeading);
  ASSERT_EQ(client.draft.size(), 1u);
  EXPECT_EQ(client.draft[0].Title, "Title from the heading");

  converter.result.Title = "";  // an article without a level-one heading
  auto none = create(markdown);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is(ErrTitleRequired)) << none.error().text();
}

// Titles made only of whitespace count as blank, including the ideographic space and the no-break
// space. The check runs before conversion.
TEST_F(DraftServiceTest, BlankTitleFailsBeforeAnyWork) {
  for (const char* title : {"", " \t\n", "\u3000\u00a0"}) {
    markdown.Title = title;
    auto r = create(markdown);
    ASSERT_FALSE(r);
    // A missing title is the caller's input, not the account's credentials.
    EXPECT_TRUE(r.error().is(ErrTitleRequired)) << r.error().text();
    EXPECT_EQ(r.error().find<AuthError>(), nullptr);
  }
  // Checked after all three attempts: none of them reached the converter or the client.
  EXPECT_TRUE(converter.inputs.empty());
  EXPECT_TRUE(client.calls.empty());
}

// Every failure is returned as the very same error object, not rewrapped, which the object()
// comparisons prove.
TEST_F(DraftServiceTest, FailuresPassThroughUnchangedAndStopLaterSteps) {
  // The conversion's error, the very same value.
  base::Error themeMissing = base::newError("theme not found: nope");
  converter.error = themeMissing;
  auto converted = create(markdown);
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error().object(), themeMissing.object());
  EXPECT_TRUE(client.calls.empty());
  // Reset so that the later steps get a normal conversion.
  converter.error = {};

  // A failed image upload: no cover, no draft.
  markdown.CoverImage = dir.path() + "/cover.png";
  // failImageNumber 1 makes the first image upload fail. A single recorded call shows that neither
  // the cover nor the draft was attempted.
  client.failImageNumber = 1;
  auto image = create(markdown);
  ASSERT_FALSE(image);
  EXPECT_NE(image.error().find<APIError>(), nullptr);
  EXPECT_EQ(client.calls.size(), 1u);

  // A cover that cannot be opened fails after the body images went up.
  RecordingClient coverFails;
  // materialError makes the cover's material upload fail. Because a cover file is given, the body
  // image went up first through "image-data", so two calls are recorded.
  coverFails.materialError =
      base::makeError<FileError>("missing.png", base::newError("no such file or directory"));
  auto cover = NewDraftService(converter, coverFails)->CreateDraft(markdown);
  ASSERT_FALSE(cover);
  EXPECT_EQ(cover.error().object(), coverFails.materialError.object());
  EXPECT_EQ(coverFails.calls.size(), 2u);
  EXPECT_TRUE(coverFails.calls[0].starts_with("image-data "));

  RecordingClient draftFails;
  // Draft creation fails after every upload succeeded, and its error comes back unchanged.
  draftFails.draftError = base::makeError<APIError>("create draft", 45002, "too big");
  auto draft = NewDraftService(converter, draftFails)->CreateDraft(markdown);
  ASSERT_FALSE(draft);
  EXPECT_EQ(draft.error().object(), draftFails.draftError.object());
}

// page.png holds HTML bytes, so it is no image by its content, and gone.png was never written.
// Problems come in this order: title, author, body images in body order, then cover. Title and
// author carry an empty source.
TEST_F(DraftServiceTest, ProblemsAreReportedTogetherAndNothingIsSent) {
  dir.write("posts/page.png", "<html>");
  converter.result.HTML = R"(<img src="a.png"><img src="page.png"><img src="gone.png">)";
  converter.result.Images = {"a.png", "page.png", "gone.png"};
  markdown.Title = std::string(33, 'x');
  markdown.Author = "作者的名字非常非常非常非常非常长了";  // 17 characters
  markdown.CoverImage = dir.path() + "/posts/page.png";
  auto r = create(markdown);
  ASSERT_FALSE(r);
  const CheckError* check = r.error().find<CheckError>();
  ASSERT_NE(check, nullptr) << r.error().text();
  std::vector<std::string> fields;
  for (const CheckProblem& p : check->Problems()) fields.push_back(p.field + " " + p.source);
  EXPECT_EQ(fields, (std::vector<std::string>{"title ", "author ", "image page.png",
                                              "image gone.png", "cover " + markdown.CoverImage}));
  EXPECT_TRUE(client.calls.empty());
}

// With uploads off, the body image cannot stand in for the cover, and none is given. The first
// problem is therefore "cover", and nothing is sent.
TEST_F(DraftServiceTest, NoCoverAndNoUsableImageIsAProblem) {
  markdown.UploadImages = false;
  auto r = create(markdown);
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().find<CheckError>(), nullptr);
  EXPECT_EQ(r.error().find<CheckError>()->Problems().at(0).field, "cover");
  EXPECT_TRUE(client.calls.empty());
}

// A dry run still converts and plans. a.png is routed as material because it is to become the
// cover. ContentBytes is the length of the converted HTML with its local src unchanged.
TEST_F(DraftServiceTest, DryRunAnswersThePlanWithoutCallingTheClient) {
  markdown.DryRun = true;
  auto r = create(markdown);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(client.calls.empty());
  EXPECT_TRUE(r->DryRun);
  EXPECT_EQ(r->CoverSource, "a.png");
  ASSERT_EQ(r->Planned.size(), 1u);
  EXPECT_EQ(r->Planned[0].route, ImageRoute::kMaterial);
  EXPECT_EQ(r->ContentBytes, converter.result.HTML.size());
}

}  // namespace
}  // namespace quillo::wechat
