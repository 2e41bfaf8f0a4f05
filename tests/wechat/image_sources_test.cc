// Reading article images: formats judged by bytes, routes chosen by format
// and size, data: URIs, and downloads that refuse what they must.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "support/fake_wechat_server.h"
#include "support/test_images.h"
#include "wechat/image_format.h"
#include "wechat/image_source.h"
#include "wechat/publish_plan.h"
#include "wechat/remote_image.h"

namespace quillo::wechat {
namespace {

using quillo::testing::FakeReply;
using quillo::testing::FakeWeChatServer;
using quillo::testing::gif;
using quillo::testing::jpeg;
using quillo::testing::png;
using namespace std::chrono_literals;

// The format is judged by leading bytes. "BMP is a format" begins like the BMP case yet is
// unknown. incompleteImageReason is empty only for a whole image: a PNG cut to 20 bytes or a JPEG
// cut to 6 keeps its format but gets a reason, and every unknown input here gets one.
TEST(ImageFormatTest, JudgedByBytesWithTruncationCaught) {
  struct Case {
    std::string bytes;
    ImageFormat format;
    bool whole;
  } cases[] = {
      {png("x"), ImageFormat::kPNG, true},
      {png("x").substr(0, 20), ImageFormat::kPNG, false},
      {jpeg("x"), ImageFormat::kJPEG, true},
      {jpeg("x").substr(0, 6), ImageFormat::kJPEG, false},
      {gif("x"), ImageFormat::kGIF, true},
      {"BM" + std::string(24, '\0'), ImageFormat::kBMP, true},
      {"BMP is a format", ImageFormat::kUnknown, false},
      {"<html><body>not found</body></html>", ImageFormat::kUnknown, false},
      {"", ImageFormat::kUnknown, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniffImageFormat(c.bytes), c.format) << c.bytes;
    EXPECT_EQ(incompleteImageReason(c.format, c.bytes).empty(), c.whole) << c.bytes;
  }
  // The base name is kept and the extension comes from the sniffed format: a JPEG named .webp is
  // uploaded as photo.jpg, and a name without an extension gets one added.
  EXPECT_EQ(uploadFileName("dir/photo.webp", ImageFormat::kJPEG), "photo.jpg");
  EXPECT_EQ(uploadFileName("noext", ImageFormat::kGIF), "noext.gif");
}

// A small PNG goes in as a content image. A 2 MB JPEG, any GIF, and any image used as the cover go
// as material. An 11 MB image and bytes of no known format are skipped with a problem.
TEST(ImageRouteTest, ByFormatAndSize) {
  struct Case {
    std::string bytes;
    bool asCover;
    ImageRoute route;
    bool problem;
  } cases[] = {
      {png("small"), false, ImageRoute::kContentImage, false},
      {jpeg(std::string(2 << 20, 'x')), false, ImageRoute::kMaterial, false},
      {gif("x"), false, ImageRoute::kMaterial, false},
      {png("small"), true, ImageRoute::kMaterial, false},
      {png(std::string(11 << 20, 'x')), false, ImageRoute::kSkip, true},
      {"GIF is not this", false, ImageRoute::kSkip, true},
  };
  for (const Case& c : cases) {
    PlannedImage image;
    image.bytes = c.bytes;
    image.loaded = true;
    classifyLoadedImage(image, c.asCover);
    EXPECT_EQ(image.route, c.route) << c.bytes.size();
    EXPECT_EQ(!image.problem.empty(), c.problem) << image.problem;
  }
}

// Scheme matching ignores case. A source counts as WeChat-hosted only when its host is exactly
// mmbiz.qpic.cn, so a longer host that merely begins with it is remote. A path with no scheme is
// local.
TEST(ImageSourceTest, KindsAndDataURIs) {
  EXPECT_EQ(classifyImageSource("HTTPS://cdn.example.com/a.png"), ImageSourceKind::kRemote);
  EXPECT_EQ(classifyImageSource("https://mmbiz.qpic.cn/a.png"), ImageSourceKind::kWeChatHosted);
  EXPECT_EQ(classifyImageSource("https://mmbiz.qpic.cn.evil.example/a.png"),
            ImageSourceKind::kRemote);
  EXPECT_EQ(classifyImageSource("Data:image/png;base64,AA=="), ImageSourceKind::kData);
  EXPECT_EQ(classifyImageSource("img/a.png"), ImageSourceKind::kLocal);

  // The second argument caps the decoded size: "AAAAAAAA" decodes to 6 bytes, which exceeds a cap
  // of 4. Base64 of a bad length fails. A non-base64 payload is percent-decoded. A URI without a
  // comma fails.
  auto decoded = decodeDataURI("data:image/png;base64,iVBORw0KGgoAAAAASUVORK5CYII=", 100);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, png(""));
  EXPECT_EQ(*decodeDataURI("data:,a%20b", 100), "a b");
  EXPECT_FALSE(decodeDataURI("data:image/png;base64,abc", 100));
  EXPECT_FALSE(decodeDataURI("data:image/png;base64,AAAAAAAA", 4));
  EXPECT_FALSE(decodeDataURI("data:no-comma", 100));
  // Bad escapes and escapes cut short are left as written, not dropped.
  EXPECT_EQ(percentDecode("a%20b%zz%4"), "a b%zz%4");
}

TEST(RemoteImageTest, ForbiddenAddresses) {
  struct Case {
    const char* address;
    bool forbidden, forbiddenWithPrivateAllowed;
  } cases[] = {
      {"127.0.0.1", true, false},
      {"::1", true, false},
      {"10.1.2.3", true, false},
      {"172.16.0.1", true, false},
      {"172.32.0.1", false, false},
      {"192.168.1.1", true, false},
      // Cloud metadata services answer on link-local addresses: never.
      {"169.254.169.254", true, true},
      {"100.64.0.1", true, true},
      {"0.0.0.0", true, true},
      {"224.0.0.1", true, true},
      {"fe80::1", true, true},
      {"fd00::1", true, false},
      {"::ffff:10.0.0.1", true, true},
      {"93.184.216.34", false, false},
      {"2606:4700::1111", false, false},
      {"not an address", true, true},
      // Benchmarking and IETF protocol ranges.
      {"198.18.0.1", true, true},
      {"198.19.255.254", true, true},
      {"198.20.0.1", false, false},
      {"192.0.0.8", true, true},
      {"192.0.1.1", false, false},
      // IPv6 forms that hand the connection to an IPv4 address are refused
      // whatever that address is, loopback included.
      {"::ffff:127.0.0.1", true, true},
      {"::ffff:93.184.216.34", true, true},
      {"::ffff:0:93.184.216.34", true, true},
      {"::93.184.216.34", true, true},
      {"64:ff9b::7f00:1", true, true},
      {"64:ff9b::5db8:d822", true, true},
      {"64:ff9b:1::a00:1", true, true},
      {"64:ff9b:1:ffff::1", true, true},
      {"64:ff9b:2::1", false, false},
      {"2002:7f00:1::1", true, true},
      {"2002:5db8:d822::1", true, true},
      {"2001:0:4136:e378::1", true, true},
      {"2001:db8::1", false, false},
      {"100::1", true, true},
      {"fec0::1", true, true},
      {"ff02::1", true, true},
      {"::", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isForbiddenImageAddress(c.address, false), c.forbidden) << c.address;
    EXPECT_EQ(isForbiddenImageAddress(c.address, true), c.forbiddenWithPrivateAllowed) << c.address;
  }
}

// The fake server listens on loopback, so allowPrivate must be on. Limits are 500 ms per download
// and 1024 bytes. A self-redirect exceeds the redirect cap, and a redirect to a link-local address
// is refused even with private addresses allowed.
TEST(RemoteImageTest, DownloadsAreBoundedAndChecked) {
  FakeWeChatServer host;
  host.reply("/ok.png", FakeWeChatServer::file(png("ok")));
  host.reply("/moved.png", FakeWeChatServer::redirect("/ok.png"));
  host.reply("/loop.png", FakeWeChatServer::redirect("/loop.png"));
  host.reply("/slow.png", FakeWeChatServer::slow(png("slow"), 3s));
  host.reply("/big.png", FakeWeChatServer::file(png(std::string(4096, 'x'))));
  host.reply("/gone.png", FakeReply{404, "not found", "text/plain"});
  host.reply("/private.png", FakeWeChatServer::redirect("http://169.254.169.254/x.png"));

  RemoteFetchOptions options;
  options.allowPrivate = true;
  options.timeout = 500ms;
  options.maxBytes = 1024;
  auto url = [&](const char* path) { return host.baseUrl() + path; };
  ASSERT_TRUE(fetchRemoteImage(url("/ok.png"), options));
  // A redirect is followed, and the target's bytes are returned.
  EXPECT_EQ(*fetchRemoteImage(url("/moved.png"), options), png("ok"));
  struct Case {
    const char* path;
    std::string want;
  } failures[] = {
      {"/loop.png", "more than 3 redirects"},
      {"/slow.png", "no complete answer within 500 ms"},
      {"/big.png", "larger than 1024 bytes"},
      {"/gone.png", "http status 404"},
      {"/private.png", "refused to download from 169.254.169.254"},
  };
  for (const Case& c : failures) {
    auto r = fetchRemoteImage(url(c.path), options);
    ASSERT_FALSE(r) << c.path;
    EXPECT_NE(r.error().text().find(c.want), std::string::npos) << r.error().text();
  }

  // Redirects to the ranges of every kind are refused before connecting.
  for (const char* target : {"http://[64:ff9b::7f00:1]/x.png", "http://[64:ff9b:1::7f00:1]/x.png",
                             "http://[2002:7f00:1::1]/x.png", "http://[::ffff:127.0.0.1]:1/x.png",
                             "http://198.18.0.1/x.png", "http://192.0.0.1/x.png"}) {
    // One path is reused with a new reply on each pass. None of these targets has a listener, so
    // the "refused" text shows that the address check, not a failed connection, ended the fetch.
    host.reply("/hop.png", FakeWeChatServer::redirect(target));
    auto r = fetchRemoteImage(url("/hop.png"), options);
    ASSERT_FALSE(r) << target;
    EXPECT_NE(r.error().text().find("refused to download from "), std::string::npos)
        << target << ": " << r.error().text();
  }

  // With private addresses off, the server's own loopback address is refused, and a non-http
  // scheme fails as well.
  options.allowPrivate = false;
  auto refused = fetchRemoteImage(url("/ok.png"), options);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("refused to download from 127.0.0.1"), std::string::npos);
  EXPECT_FALSE(fetchRemoteImage("ftp://127.0.0.1/x.png", options));
}

// An IPv6 literal host works, whether its brackets are as written or as the
// Markdown writer percent-encodes them; the address rules still hold.
TEST(RemoteImageTest, IPv6LiteralHosts) {
  // The server constructor throws when ::1 cannot be bound, and the test is then skipped instead
  // of failing.
  std::unique_ptr<FakeWeChatServer> host;
  try {
    host = std::make_unique<FakeWeChatServer>("::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  host->reply("/v6.png", FakeWeChatServer::file(png("v6")));
  RemoteFetchOptions options;
  options.allowPrivate = true;
  const std::string port = std::to_string(host->port());
  // The three forms are literal brackets, uppercase %5B/%5D, and lowercase escapes around the
  // fully written address. All of them reach the same server.
  for (const std::string& url :
       {"http://[::1]:" + port + "/v6.png", "http://%5B::1%5D:" + port + "/v6.png",
        "http://%5b0:0:0:0:0:0:0:1%5d:" + port + "/v6.png"}) {
    auto got = fetchRemoteImage(url, options);
    ASSERT_TRUE(got) << url << ": " << got.error().text();
    EXPECT_EQ(*got, png("v6"));
  }
  options.allowPrivate = false;
  // The refusal names the address in its compressed form, even when the URL spelled it out in
  // full.
  auto refused = fetchRemoteImage("http://%5B::1%5D:" + port + "/v6.png", options);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("refused to download from ::1"), std::string::npos)
      << refused.error().text();
  // The NAT64 form of a loopback address is refused without any server behind it.
  auto nat64 = fetchRemoteImage("http://%5B64:ff9b::7f00:1%5D/a.png", options);
  ASSERT_FALSE(nat64);
  EXPECT_NE(nat64.error().text().find("refused to download from 64:ff9b::7f00:1"),
            std::string::npos)
      << nat64.error().text();
}

// Many remote images: a few at a time, and all within one deadline.
TEST(RemoteImageTest, ImagesOfAnArticleDownloadAFewAtATimeWithinOneDeadline) {
  // Declared before the server, which may still call the handler until it stops.
  std::mutex mu;
  // The handler runs on server threads at the same time, so these counters are guarded by mu.
  int inFlight = 0, mostInFlight = 0;
  FakeWeChatServer host;
  host.on("/slow.png", [&](const quillo::testing::RecordedRequest&) {
    {
      std::lock_guard<std::mutex> lock(mu);
      mostInFlight = std::max(mostInFlight, ++inFlight);
    }
    // The sleep keeps each request open long enough for requests to overlap, so mostInFlight
    // records real concurrency: above 1 but never above parallel.
    std::this_thread::sleep_for(200ms);
    std::lock_guard<std::mutex> lock(mu);
    --inFlight;
    return FakeWeChatServer::file(png("slow"));
  });
  host.reply("/hang.png", FakeWeChatServer::hang());
  RemoteFetchOptions options;
  options.allowPrivate = true;
  options.parallel = 3;
  std::vector<std::string> urls(7, host.baseUrl() + "/slow.png");
  auto all = fetchRemoteImages(urls, options);
  ASSERT_EQ(all.size(), urls.size());
  for (const auto& got : all) {
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, png("slow"));
  }
  EXPECT_GT(mostInFlight, 1);
  EXPECT_LE(mostInFlight, 3);

  // Hanging hosts: every image fails by the overall deadline, long before
  // its own 20-second limit, and says which limit ended it.
  options.overallTimeout = 300ms;
  std::vector<std::string> hanging = {host.baseUrl() + "/hang.png", host.baseUrl() + "/hang.png",
                                      host.baseUrl() + "/hang.png", host.baseUrl() + "/hang.png",
                                      host.baseUrl() + "/slow.png"};
  // Two workers and five URLs. The final slow.png waits behind the hanging ones and also fails at
  // the 300 ms overall deadline, even though it alone would answer in 200 ms.
  options.parallel = 2;
  auto late = fetchRemoteImages(hanging, options);
  ASSERT_EQ(late.size(), hanging.size());
  for (const auto& got : late) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(),
              "not downloaded within 300 ms, the limit for all remote images of an article");
  }
}

}  // namespace
}  // namespace quillo::wechat
