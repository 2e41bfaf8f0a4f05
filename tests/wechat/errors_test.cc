/*
 * Tests how the wechat error kinds render their text and nest. An APIError prints the operation,
 * errcode and errmsg, plus a hint that draftErrorHint looks up by code. An APIError built from a
 * local error prints only its cause. A CheckError sums up its list of problems. NetworkError,
 * FileError and AuthError carry a cause or a message, and base::Error's is, find and isNotExist
 * see through any number of base::wrap layers.
 */
#include "wechat/errors.h"

#include <gtest/gtest.h>

#include "base/file.h"

namespace quillo::wechat {
namespace {

// "; hint: ..." is added only when draftErrorHint has text for the code. Codes -1 and 0 get none,
// so their text ends at errmsg, even an empty one.
TEST(APIErrorTest, TextFrames) {
  const std::string ipHint =
      "调用方 IP 不在公众号 IP 白名单中，请在公众号后台「开发-基本配置」添加服务器 IP。";
  struct Case {
    base::Error err;
    std::string want;
  } cases[] = {
      {base::makeError<APIError>("create draft", 45003, "x"),
       "wechat api error during create draft: errcode=45003 errmsg=x; hint: "
       "草稿标题超出限制，请将标题缩短到 32 个字符以内。"},
      {base::makeError<APIError>("get access_token", -1, ""),
       "wechat api error during get access_token: errcode=-1 errmsg="},
      {base::makeError<APIError>("create draft", 0, "missing media_id in response"),
       "wechat api error during create draft: errcode=0 errmsg=missing media_id in response"},
      {base::makeError<APIError>("get access_token", 40164, "invalid ip"),
       "wechat api error during get access_token: errcode=40164 errmsg=invalid ip; hint: " +
           ipHint},
      // A local failure shows only its cause: no code, message or hint.
      {base::makeError<APIError>("decode draft response", base::newError("invalid json")),
       "wechat api error during decode draft response: invalid json"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.err.text(), c.want);
}

TEST(APIErrorTest, HintTable) {
  // Some codes share one hint text: 40164 with 45028, and 53500 with 53501. The two shared texts
  // differ from each other.
  EXPECT_EQ(draftErrorHint(40164), draftErrorHint(45028));
  EXPECT_EQ(draftErrorHint(53500), draftErrorHint(53501));
  EXPECT_NE(draftErrorHint(53500), draftErrorHint(45028));
  for (int64_t code : {40001, 40164, 41001, 45002, 45003, 45004, 45028, 53404, 53500, 53501}) {
    EXPECT_FALSE(draftErrorHint(code).empty()) << code;
  }
  // Codes outside the table, 0 and -1 included, map to the empty string. That is how the text
  // comes to leave the hint out.
  for (int64_t code : {0, -1, 40002, 45005, 99999}) EXPECT_EQ(draftErrorHint(code), "") << code;

  APIError withCode("create draft", 45004, "digest too long");
  EXPECT_EQ(withCode.Hint(), draftErrorHint(45004));
  EXPECT_EQ(withCode.ErrCode(), 45004);
  EXPECT_EQ(withCode.ErrMsg(), "digest too long");
  // An APIError built with a code has no cause, and its Hint comes from the same table.
  EXPECT_FALSE(withCode.Err());
}

TEST(APIErrorTest, AnswersAnAccountOwnerMeetsHaveHintsThatNameTheirCause) {
  struct Case {
    int64_t code;
    const char* mentions;
  } cases[] = {
      {40125, "app_secret"}, {40013, "app_id"}, {40007, "media_id"}, {45110, "16"}, {42001, "过期"},
  };
  // Each hint must contain the word or number given for its code.
  for (const Case& c : cases) {
    std::string hint = draftErrorHint(c.code);
    EXPECT_NE(hint.find(c.mentions), std::string::npos) << c.code << ": " << hint;
  }
  // The length hints state the same limits as the checks before sending.
  EXPECT_NE(draftErrorHint(45003).find("32 个字符"), std::string::npos);
  EXPECT_NE(draftErrorHint(45004).find("128 个字符"), std::string::npos);
}

// The text is the first problem's message, then "(and N more)" where N is the count minus one, so
// three problems give 2. A single problem adds nothing.
TEST(CheckErrorTest, TextNamesTheFirstProblemAndCountsTheRest) {
  CheckError one({{"title", "", "title has 33 characters"}});
  EXPECT_EQ(one.text(), "article not publishable: title has 33 characters");
  CheckError three({{"title", "", "a"}, {"image", "x.png", "b"}, {"cover", "", "c"}});
  EXPECT_EQ(three.text(), "article not publishable: a (and 2 more)");
  EXPECT_EQ(three.Problems().at(1).source, "x.png");
}

TEST(ErrorRecordsTest, TextsAndCausesThroughWrapping) {
  base::Error timeout = base::newError("Operation timed out after 30000 milliseconds");
  base::Error net = base::makeError<NetworkError>("upload", timeout);
  EXPECT_EQ(net.text(),
            "network error during upload: Operation timed out after 30000 milliseconds");
  // is() finds the timeout through the NetworkError that wraps it.
  EXPECT_TRUE(net.is(timeout));

  base::Error missing = base::makeError<base::SystemError>("no such file or directory", ENOENT);
  base::Error file = base::makeError<FileError>("img/a.png", missing);
  EXPECT_EQ(file.text(), "file error: img/a.png: no such file or directory");
  // isNotExist reaches the ENOENT SystemError beneath the FileError.
  EXPECT_TRUE(base::isNotExist(file));
  EXPECT_EQ(file.find<FileError>()->Path(), "img/a.png");

  base::Error auth = base::makeError<AuthError>("missing app_id or app_secret");
  EXPECT_EQ(auth.text(), "wechat auth error: missing app_id or app_secret");
  // An AuthError built from a message alone has no cause.
  EXPECT_FALSE(auth.cause());

  // Kinds are found through any layer of context added above them.
  base::Error wrapped = base::wrap(base::wrap(net, "publish"), "run");
  ASSERT_NE(wrapped.find<NetworkError>(), nullptr);
  // find returns the NetworkError itself, so Op is the operation it was made with, not the texts
  // of the outer wraps.
  EXPECT_EQ(wrapped.find<NetworkError>()->Op(), "upload");
  EXPECT_EQ(wrapped.find<APIError>(), nullptr);
  base::Error decode = base::makeError<APIError>("decode token response", missing);
  // An APIError built around a local error still exposes that error to is(), even under a further
  // wrap.
  EXPECT_TRUE(base::wrap(decode, "outer").is(missing));
}

}  // namespace
}  // namespace quillo::wechat
