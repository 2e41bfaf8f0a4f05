/*
 * Tests the JSON layer for WeChat calls. Decoders for the token, uploadimg, add_material and draft
 * answers treat missing, null and unknown members as empty or zero. They refuse members of the
 * wrong JSON type and errcode values that are not 64-bit integers, and they keep the answer text
 * out of their error messages. The token decoder reads only the first value, while the upload
 * decoder requires the whole body to be one value. marshalNoEscape of draftAddRequest writes
 * members in a fixed order, leaves out empty optional strings, leaves & and < unescaped, ends with
 * a newline and replaces invalid UTF-8 with U+FFFD.
 */
#include "wechat/wire.h"

#include <gtest/gtest.h>

namespace quillo::wechat {
namespace {

TEST(WireTest, TokenAnswerDecodesFirstValueOnly) {
  // The token decoder stops after the first JSON value, so the trailing text is ignored; the
  // upload decoder below refuses the same pattern.
  auto r = decodeTokenResponse(R"({"access_token":"T","expires_in":7200,"x":[1]} trailing junk)");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->AccessToken, "T");
  EXPECT_EQ(r->ExpiresIn, 7200);
  EXPECT_EQ(r->ErrCode, 0);

  // A WeChat error answer still decodes, so callers must check ErrCode themselves.
  auto err = decodeTokenResponse(R"({"errcode":40164,"errmsg":"invalid ip"})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->AccessToken, "");
  EXPECT_EQ(err->ErrCode, 40164);
  EXPECT_EQ(err->ErrMsg, "invalid ip");
}

TEST(WireTest, DecodingFailures) {
  // Each body must fail to decode as an upload answer.
  for (const char* body : {
           "",
           "   ",
           "<html>Bad Gateway</html>",
           R"({"url":"u"} {"url":"v"})",  // the whole body must be one value
           R"({"url":"u")",
           R"({"errcode":"40001"})",
           R"({"errcode":1.5})",
           R"({"errcode":1e3})",
           R"({"errcode":true})",
           R"({"errcode":18446744073709551615})",
           R"({"url":5})",
           R"({"url":["u"]})",
           R"(["u"])",
           R"("u")",
       }) {
    // The bodies cover blank and HTML answers, cut-off JSON, errcode given as string, fraction,
    // exponent, boolean or beyond the signed 64-bit range, url of the wrong type, and tops that
    // are not objects; each failure must still carry some text.
    auto r = decodeUploadImgResponse(body);
    EXPECT_FALSE(r) << body;
    if (!r) {
      EXPECT_FALSE(r.error().text().empty());
    }
  }
  EXPECT_FALSE(decodeTokenResponse(""));
  EXPECT_FALSE(decodeTokenResponse(R"({"expires_in":"7200"})"));
}

TEST(WireTest, MissingNullAndUnknownMembersAreTolerated) {
  auto r = decodeAddMaterialResponse(R"({"media_id":null,"url":"u","item":{"a":1},"errcode":-2})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->MediaID, "");
  EXPECT_EQ(r->URL, "u");
  EXPECT_EQ(r->ErrCode, -2);
  // A top-level null decodes to an answer with every member at its default.
  auto empty = decodeDraftAddResponse("null");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->MediaID, "");
  EXPECT_EQ(empty->ErrCode, 0);
}

TEST(WireTest, DecodeErrorNeverQuotesTheAnswer) {
  // A broken-off token answer: the decoder must not echo the token.
  auto r = decodeTokenResponse(R"({"access_token":"SECRET-TOKEN-\u12)");
  // The token sits in an unfinished string that ends mid-escape, and in the next case it is
  // followed by garbage; neither error may quote it.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().find("SECRET"), std::string::npos) << r.error().text();
  auto bad = decodeTokenResponse(R"({"access_token":"SECRET-TOKEN" garbage)");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text().find("SECRET"), std::string::npos) << bad.error().text();
}

TEST(WireTest, DraftBodyMembersInOrderUnescapedWithNewline) {
  DraftArticle minimal;
  minimal.Title = "T";
  minimal.Content = "<p>a & b</p>";
  // Empty author, digest, thumb and source URL are left out, while show_cover_pic is written even
  // at 0.
  auto body = marshalNoEscape(draftAddRequest({minimal}));
  ASSERT_TRUE(body);
  EXPECT_EQ(*body,
            "{\"articles\":[{\"title\":\"T\",\"content\":\"<p>a & b</p>\","
            "\"show_cover_pic\":0}]}\n");

  // Positional initialisation follows the struct's field order, which the expected JSON shows as
  // title, author, digest, content, thumb_media_id, show_cover_pic and content_source_url.
  DraftArticle full{"标题", "作者", "摘要", "c\"\n", "THUMB", 1, "https://x.example/?a=1&b=2"};
  auto fullBody = marshalNoEscape(draftAddRequest({full, minimal}));
  ASSERT_TRUE(fullBody);
  EXPECT_EQ(*fullBody,
            "{\"articles\":[{\"title\":\"标题\",\"author\":\"作者\",\"digest\":\"摘要\","
            "\"content\":\"c\\\"\\n\",\"thumb_media_id\":\"THUMB\",\"show_cover_pic\":1,"
            "\"content_source_url\":\"https://x.example/?a=1&b=2\"},"
            "{\"title\":\"T\",\"content\":\"<p>a & b</p>\",\"show_cover_pic\":0}]}\n");
}

TEST(WireTest, InvalidUtf8InArticleIsReplacedNotFatal) {
  DraftArticle a;
  a.Title = "T";
  a.Content = std::string("a\xff", 2);
  auto body = marshalNoEscape(draftAddRequest({a}));
  ASSERT_TRUE(body);
  // The lone 0xFF byte comes out as the three bytes of U+FFFD instead of failing the marshal.
  EXPECT_NE(body->find("a\xEF\xBF\xBD"), std::string::npos) << *body;
}

}  // namespace
}  // namespace quillo::wechat
