// Formulas and diagrams sent as pictures: data: PNG images in the body,
// which the draft replaces by WeChat's addresses before it is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "support/test_images.h"
#include "wechat/publish_check.h"
#include "wechat/publish_plan.h"

namespace quillo::wechat {
namespace {

using ::testing::HasSubstr;

// A body of `count` different pictures of `bytes` bytes each.
PlanInput pictures(int count, size_t bytes, bool upload) {
  PlanInput input;
  input.article.Title = "T";
  input.coverMediaID = "EXISTING";
  input.uploadImages = upload;
  for (int i = 0; i < count; ++i) {
    std::string png = quillo::testing::png(std::to_string(i) + std::string(bytes, 'x'));
    std::string uri = "data:image/png;base64," + base::base64Encode(png);
    input.article.Content += "<p>formula <img alt=\"x\" src=\"" + uri + "\"></p>";
    input.sources.push_back(uri);
  }
  return input;
}

// Pictures make the body long only until they are uploaded: the body is
// judged as it will be sent. Pictures that stay (uploading turned off) are
// sent as they are and count.
TEST(DataPicturesTest, TheBodyIsMeasuredWithTheAddressesThePicturesWillHave) {
  struct Case {
    const char* name;
    int count;
    size_t bytes;
    bool upload;
    bool tooLong;
  } cases[] = {
      {"three pictures of 400 KB, uploaded", 3, 400 << 10, true, false},
      {"five hundred pictures of 2 KB, uploaded", 500, 2 << 10, true, false},
      {"three pictures of 400 KB, not uploaded", 3, 400 << 10, false, true},
  };
  for (const Case& c : cases) {
    PublishPlan plan = planArticle(pictures(c.count, c.bytes, c.upload));
    ASSERT_GT(plan.article.Content.size(), 1u << 20) << c.name;
    std::vector<std::string> problems;
    for (const PublishProblem& p : checkPlan(plan)) problems.push_back(p.message);
    if (c.tooLong) {
      ASSERT_EQ(problems.size(), 1u) << c.name;
      EXPECT_THAT(problems[0], HasSubstr("WeChat takes fewer than 1048576")) << c.name;
    } else {
      EXPECT_TRUE(problems.empty()) << c.name << ": " << problems[0];
    }
  }
}

}  // namespace
}  // namespace quillo::wechat
