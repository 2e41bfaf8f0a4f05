// The WeChat road end to end against what a hostile or unlucky setting
// gives it: upload answers and cache entries with foreign or script URLs,
// image addresses in reserved ranges and as IPv6 literals, many slow remote
// images, large draft pages and accounts with more drafts than a list walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/fake_draft_store.h"
#include "support/fake_wechat_server.h"
#include "support/fresh_home.h"
#include "support/run_process.h"
#include "support/test_images.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::FakeDraftStore;
using testing::FakeWeChatServer;
using testing::png;
using testing::ProcessResult;
using testing::RecordedRequest;
using testing::TempDir;
using namespace std::chrono_literals;

// Unlike the files fixture, every run here carries app credentials and no timeout wrapper.
class HardeningNetTest : public testing::FreshHome {
 protected:
  // quillo with a fresh home, the fake server as API base and app
  // credentials.
  ProcessResult run(std::vector<std::string> args) const {
    testing::ProcessOptions options = runOptions();
    options.env["QUILLO_WECHAT_API_BASE"] = server.baseUrl();
    options.env["WECHAT_APP_ID"] = "wx-hardening";
    options.env["WECHAT_APP_SECRET"] = "HARDENING-SECRET-4d1e";
    return testing::runQuillo(args, options);
  }

  // Extra flags go after the base arguments; the test must write article.md in the work folder
  // first.
  ProcessResult createDraft(std::vector<std::string> extra = {}) const {
    // Remote images come from the fake server on loopback.
    std::vector<std::string> args = {
        "wechat", "draft",           "create",     "--title",
        "T",      "--markdown-file", "article.md", "--allow-private-images"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  // The exit code is checked before parsing, so a crash shows its stderr even if stdout is not
  // JSON.
  static json success(const ProcessResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j["ok"], true) << r.out;
    return j["data"];
  }

  static json failure(const ProcessResult& r, const std::string& code) {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j["error"]["code"], code) << r.out;
    return j["error"];
  }

  static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // Counts requests to the draft-adding path, so zero means no draft was ever submitted.
  size_t drafts() const { return server.count(FakeWeChatServer::kDraftPath); }

  FakeWeChatServer server;
};

TEST_F(HardeningNetTest, UploadAnswersWithScriptOrForeignURLsNeverReachADraft) {
  work_.write("a.png", png("a"));
  work_.write("article.md", "Text.\n\n![a](a.png)\n");
  struct Case {
    const char* path;
    std::string answer;
    // The endpoint whose answer is replaced for this case.
    std::vector<std::string> flags;  // a given cover sends body images to uploadimg
    // Matched as a substring of the error message, not the whole message.
    std::string message;
  } cases[] = {
      {FakeWeChatServer::kUploadImgPath,
       R"j({"url":"javascript:alert(1)"})j",
       {"--cover-media-id", "GIVEN"},
       "wechat api error during upload content image: uploadimg answer: image url "
       "\"javascript:alert(1)\" is not an http(s) URL"},
      {FakeWeChatServer::kUploadImgPath,
       R"({"url":"https://tracker.example/a.png"})",
       {"--cover-media-id", "GIVEN"},
       "uploadimg answer: image url \"https://tracker.example/a.png\" is not on WeChat's image "
       "hosts"},
      // Without a cover the body image becomes one, through add_material.
      {FakeWeChatServer::kMaterialPath,
       R"({"media_id":"M1","url":"https://mmbiz.qpic.cn.tracker.example/a.png"})",
       {},
       "wechat api error during upload material: add_material answer: image url "
       "\"https://mmbiz.qpic.cn.tracker.example/a.png\" is not on WeChat's image hosts"},
  };
  for (const Case& c : cases) {
    // A fresh user folder per case drops any token or media cache from the previous case, so each
    // case reaches the upload again.
    std::filesystem::remove_all(home_.path() + "/.quillo");
    server.reply(c.path, FakeWeChatServer::json(c.answer));
    json err = failure(createDraft(c.flags), "WECHAT_API_ERROR");
    EXPECT_TRUE(contains(err["message"], c.message)) << err;
  }
  // Across all three cases no draft request was made.
  EXPECT_EQ(drafts(), 0u);
}

TEST_F(HardeningNetTest, CacheEntriesWithScriptOrForeignURLsNeverReachADraft) {
  work_.write("a.png", png("a"));
  work_.write("article.md", "Text.\n\n![a](a.png)\n");
  // The first run succeeds and leaves exactly one media cache entry, the one image's.
  json first = success(createDraft({"--cover-media-id", "GIVEN"}));
  EXPECT_EQ(first["uploaded_images"][0]["wechat_url"], "https://mmbiz.qpic.cn/mmbiz_png/img1/0");

  std::vector<std::string> entries;
  for (const auto& dir : std::filesystem::directory_iterator(home_.path() + "/.quillo")) {
    // Only the per-app media folders hold image entries; the token cache sits beside them as a
    // plain file.
    if (!dir.is_directory() || !dir.path().filename().string().starts_with("wechat-media-")) {
      continue;
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().extension() == ".json") entries.push_back(e.path().string());
    }
  }
  ASSERT_EQ(entries.size(), 1u);
  for (std::string url : {"javascript:alert(1)", "https://tracker.example/a.png"}) {
    // The entry is overwritten with a bad URL and an empty media id; the next run must refuse it,
    // naming the entry file and the URL.
    std::ofstream(entries[0]) << json{{"url", url}, {"media_id", ""}}.dump();
    json err = failure(createDraft({"--cover-media-id", "GIVEN"}), "WECHAT_API_ERROR");
    std::string message = err["message"];
    EXPECT_TRUE(contains(message, "media cache entry " + entries[0] + " (delete it")) << message;
    EXPECT_TRUE(contains(message, "image url \"" + url + "\"")) << message;
  }
  // One draft and one upload: only the first run got through, and a poisoned entry is neither used
  // nor silently re-uploaded.
  EXPECT_EQ(drafts(), 1u);
  EXPECT_EQ(server.uploadCount(), 1u);
}

// Every image redirects into a range that reaches no public host; the check
// lists them all and nothing is sent.
TEST_F(HardeningNetTest, ReservedAddressesAreRefusedThroughRedirects) {
  // Each pair is a redirect target and the address the refusal must name; the mapped-IPv4 target
  // points at this server's /ok.png, so a followed redirect would show up in its count.
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"http://[64:ff9b::7f00:1]/x.png", "64:ff9b::7f00:1"},
      {"http://[64:ff9b:1::7f00:1]/x.png", "64:ff9b:1::7f00:1"},
      {"http://[2002:7f00:1::1]/x.png", "2002:7f00:1::1"},
      {"http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/ok.png",
       "::ffff:127.0.0.1"},
      {"http://198.18.0.1/x.png", "198.18.0.1"},
      {"http://192.0.0.170/x.png", "192.0.0.170"},
  };
  server.reply("/ok.png", FakeWeChatServer::file(png("ok")));
  std::string markdown = "Text.\n\n";
  for (size_t i = 0; i < targets.size(); ++i) {
    std::string path = "/hop" + std::to_string(i) + ".png";
    server.reply(path, FakeWeChatServer::redirect(targets[i].first));
    // Each image is a hop on the fake server that redirects to one target.
    markdown += "![r](" + server.baseUrl() + path + ")\n\n";
  }
  work_.write("article.md", markdown);
  json err = failure(createDraft({"--cover-media-id", "GIVEN"}), "INVALID_INPUT");
  const json& problems = err["details"]["problems"];
  // One problem per image, in markdown order, so every refusal is reported rather than stopping at
  // the first.
  ASSERT_EQ(problems.size(), targets.size()) << err;
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_TRUE(contains(problems[i]["message"], "refused to download from " + targets[i].second))
        << problems[i];
  }
  EXPECT_EQ(server.count("/ok.png"), 0u);
  EXPECT_EQ(server.uploadCount(), 0u);
  EXPECT_EQ(drafts(), 0u);
}

TEST_F(HardeningNetTest, IPv6LiteralImageHostsWork) {
  // Constructing a server on ::1 throws where the host has no IPv6 loopback, and the test then
  // skips.
  std::unique_ptr<FakeWeChatServer> v6;
  try {
    v6 = std::make_unique<FakeWeChatServer>("::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  v6->reply("/v6.png", FakeWeChatServer::file(png("v6")));
  work_.write("article.md", "Text.\n\n![v6](" + v6->baseUrl() + "/v6.png)\n");
  json data = success(createDraft({"--cover-media-id", "GIVEN"}));
  EXPECT_EQ(v6->count("/v6.png"), 1u);
  ASSERT_EQ(data["uploaded_images"].size(), 1u);
  EXPECT_EQ(data["uploaded_images"][0]["skipped"], false) << data;
  EXPECT_EQ(data["uploaded_images"][0]["wechat_url"], "https://mmbiz.qpic.cn/mmbiz_png/img1/0");
  // at(0) throws if no uploadimg request was recorded, and the upload must be one multipart part
  // holding exactly the bytes served.
  ASSERT_EQ(server.requests(FakeWeChatServer::kUploadImgPath).at(0).parts.size(), 1u);
  EXPECT_EQ(server.requests(FakeWeChatServer::kUploadImgPath)[0].parts[0].content, png("v6"));
}

TEST_F(HardeningNetTest, RemoteImagesDownloadAFewAtATime) {
  std::mutex mu;
  int inFlight = 0, mostInFlight = 0;
  FakeWeChatServer host;
  std::string markdown = "Text.\n\n";
  for (int i = 0; i < 6; ++i) {
    std::string path = "/slow" + std::to_string(i) + ".png";
    // Captures the counters and mutex by reference and i by value, so each handler serves its own
    // image.
    host.on(path, [&, i](const RecordedRequest&) {
      {
        std::lock_guard<std::mutex> lock(mu);
        mostInFlight = std::max(mostInFlight, ++inFlight);
      }
      // Sleeping 300 ms with the request counted keeps downloads overlapping, so concurrency shows
      // in mostInFlight.
      std::this_thread::sleep_for(300ms);
      std::lock_guard<std::mutex> lock(mu);
      --inFlight;
      return FakeWeChatServer::file(png("slow " + std::to_string(i)));
    });
    markdown += "![s](" + host.baseUrl() + path + ")\n\n";
  }
  work_.write("article.md", markdown);
  json data = success(createDraft({"--cover-media-id", "GIVEN"}));
  EXPECT_EQ(data["uploaded_images"].size(), 6u);
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 6u);
  // Locked because handler threads wrote the counters.
  std::lock_guard<std::mutex> lock(mu);
  // More than one proves downloads run in parallel; at most four proves they are bounded.
  EXPECT_GT(mostInFlight, 1);
  EXPECT_LE(mostInFlight, 4);
}

// A page of 20 drafts of 500 KB each is a 10 MB answer, which WeChat does
// send; an answer beyond what it can send says so.
TEST_F(HardeningNetTest, LargeDraftPagesAreReadAndOversizedAnswersSaySo) {
  FakeDraftStore store(server);
  // 500 << 10 is 512000 characters per draft, so twenty of them make roughly a 10 MB page.
  const std::string content = "<p>" + std::string(500 << 10, 'x') + "</p>";
  for (int i = 0; i < 20; ++i) store.add("Post " + std::to_string(i), content);
  json page = success(run({"wechat", "draft", "list", "--with-content"}));
  ASSERT_EQ(page["drafts"].size(), 20u);
  EXPECT_EQ(page["drafts"][0]["articles"][0]["content"], content);
  EXPECT_EQ(page["warnings"], json::array());

  // 49u << 20 is 51380224 bytes of content, just over the 50331648-byte (48 MiB) limit the error
  // names.
  server.reply("/cgi-bin/draft/get",
               FakeWeChatServer::json(R"({"news_item":[{"content":")" +
                                      std::string(49u << 20, 'x') + R"("}]})"));
  json err = failure(run({"wechat", "draft", "get", "OLD_1"}), "WECHAT_API_ERROR");
  EXPECT_EQ(err["message"],
            "wechat api error during get draft: answer larger than 50331648 bytes, the most read "
            "for this call");
}

// 10005 drafts is five more than --all collects in one run.
TEST_F(HardeningNetTest, ListAllSaysWhenItIsCut) {
  FakeDraftStore store(server);
  for (int i = 0; i < 10005; ++i) store.add("Post " + std::to_string(i));
  json all = success(run({"wechat", "draft", "list", "--all"}));
  EXPECT_EQ(all["total_count"], 10005);
  EXPECT_EQ(all["item_count"], 10000);
  EXPECT_EQ(all["warnings"],
            json::array({"the list is cut at 10000 drafts; the account holds 10005; list the "
                         "rest with --all --offset 10000"}));
  // Starting at offset 10000 returns the last five with no warning, as the first run's warning
  // suggested.
  json rest = success(run({"wechat", "draft", "list", "--all", "--offset", "10000"}));
  EXPECT_EQ(rest["item_count"], 5);
  EXPECT_EQ(rest["warnings"], json::array());
}

}  // namespace
}  // namespace quillo
