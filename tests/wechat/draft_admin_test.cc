// Reading WeChat's answers about stored drafts and publications: answers of
// the wrong shape fail clearly, IDs come as numbers or texts, and the title
// search stops when the account has no more drafts.
#include "wechat/draft_admin.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "support/recording_client.h"

namespace quillo::wechat {
namespace {

// Answers each JSON call with the next scripted body and keeps the requests.
class ScriptedClient : public RecordingClient {
 public:
  std::expected<std::string, base::Error> PostJSON(const std::string& op, const std::string& path,
                                                   const std::string& body) override {
    calls.push_back("post " + op + " " + path);
    bodies.push_back(nlohmann::json::parse(body));
    if (answers.empty()) return std::string("{}");
    std::string next = answers.front();
    answers.pop_front();
    return next;
  }
  std::deque<std::string> answers;
  std::vector<nlohmann::json> bodies;
};

TEST(DraftAdminTest, PublishStatusAnswers) {
  struct Case {
    std::string answer;
    bool ok;
    int64_t code;
    std::vector<std::string> urls;
    std::vector<int64_t> failIdx;
  } cases[] = {
      {R"({"publish_status":0,"article_id":"A","article_detail":{"item":[)"
       R"({"idx":1,"article_url":"u1"},{"idx":2,"article_url":"u2"}]}})",
       true,
       0,
       {"u1", "u2"},
       {}},
      {R"({"publish_status":"2","fail_idx":[2]})", true, 2, {}, {2}},
      {R"({"publish_status":1,"article_detail":"odd","fail_idx":"odd"})", true, 1, {}, {}},
      {R"({"errcode":0})", false, 0, {}, {}},
      {R"([1,2])", false, 0, {}, {}},
      {"not json", false, 0, {}, {}},
  };
  for (const Case& c : cases) {
    ScriptedClient client;
    client.answers = {c.answer};
    auto status = getPublishStatus(client, "123");
    ASSERT_EQ(status.has_value(), c.ok) << c.answer;
    EXPECT_EQ(client.bodies.at(0), nlohmann::json({{"publish_id", 123}}));
    if (!c.ok) {
      EXPECT_NE(status.error().find<APIError>(), nullptr) << c.answer;
      continue;
    }
    EXPECT_EQ(status->Code, c.code) << c.answer;
    EXPECT_EQ(status->ArticleURLs, c.urls) << c.answer;
    EXPECT_EQ(status->FailIndexes, c.failIdx) << c.answer;
  }
}

TEST(DraftAdminTest, SubmitNeedsAPublishID) {
  ScriptedClient client;
  client.answers = {R"({"publish_id":2247483647})", R"({"publish_id":"p-7"})", R"({"errcode":0})"};
  EXPECT_EQ(submitPublish(client, "M").value(), "2247483647");
  EXPECT_EQ(submitPublish(client, "M").value(), "p-7");
  auto missing = submitPublish(client, "M");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("missing publish_id"), std::string::npos);
  // An ID that is not a number is sent as given.
  client.answers = {R"({"publish_status":1})"};
  ASSERT_TRUE(getPublishStatus(client, "p-7"));
  EXPECT_EQ(client.bodies.back(), nlohmann::json({{"publish_id", "p-7"}}));
}

TEST(DraftAdminTest, TitleSearchWalksPagesUntilTheTotal) {
  auto page = [](int total, std::vector<std::pair<std::string, std::string>> drafts) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [id, title] : drafts) {
      items.push_back({{"media_id", id}, {"content", {{"news_item", {{{"title", title}}}}}}});
    }
    return nlohmann::json({{"total_count", total}, {"item", items}}).dump();
  };
  std::vector<std::pair<std::string, std::string>> full(20, {"X", "other"});
  ScriptedClient client;
  client.answers = {page(21, full), page(21, {{"M21", "Wanted"}})};
  EXPECT_EQ(findDraftByTitle(client, "Wanted").value(), std::optional<std::string>("M21"));
  ASSERT_EQ(client.bodies.size(), 2u);
  EXPECT_EQ(client.bodies[1], nlohmann::json({{"offset", 20}, {"count", 20}, {"no_content", 1}}));

  // Not found: one page when the total says there is no other.
  ScriptedClient single;
  single.answers = {page(2, {{"A", "a"}, {"B", "b"}})};
  EXPECT_EQ(findDraftByTitle(single, "Wanted").value(), std::nullopt);
  EXPECT_EQ(single.bodies.size(), 1u);

  // An empty page ends the search even when the total promises more.
  ScriptedClient shrinking;
  shrinking.answers = {page(500, {})};
  EXPECT_EQ(findDraftByTitle(shrinking, "Wanted").value(), std::nullopt);
  EXPECT_EQ(shrinking.bodies.size(), 1u);
}

}  // namespace
}  // namespace quillo::wechat
