// Reading article images: formats judged by bytes, routes chosen by format
// and size, data: URIs, and downloads that refuse what they must.
#include <gtest/gtest.h>

#include "wechat/fake_wechat_server.h"
#include "wechat/image_format.h"
#include "wechat/image_source.h"
#include "wechat/publish_plan.h"
#include "wechat/remote_image.h"
#include "wechat/test_images.h"

namespace quillo::wechat {
namespace {

using quillo::testing::FakeReply;
using quillo::testing::FakeWeChatServer;
using quillo::testing::gif;
using quillo::testing::jpeg;
using quillo::testing::png;
using namespace std::chrono_literals;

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
  EXPECT_EQ(uploadFileName("dir/photo.webp", ImageFormat::kJPEG), "photo.jpg");
  EXPECT_EQ(uploadFileName("noext", ImageFormat::kGIF), "noext.gif");
}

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

TEST(ImageSourceTest, KindsAndDataURIs) {
  EXPECT_EQ(classifyImageSource("HTTPS://cdn.example.com/a.png"), ImageSourceKind::kRemote);
  EXPECT_EQ(classifyImageSource("https://mmbiz.qpic.cn/a.png"), ImageSourceKind::kWeChatHosted);
  EXPECT_EQ(classifyImageSource("https://mmbiz.qpic.cn.evil.example/a.png"),
            ImageSourceKind::kRemote);
  EXPECT_EQ(classifyImageSource("Data:image/png;base64,AA=="), ImageSourceKind::kData);
  EXPECT_EQ(classifyImageSource("img/a.png"), ImageSourceKind::kLocal);

  auto decoded = decodeDataURI("data:image/png;base64,iVBORw0KGgoAAAAASUVORK5CYII=", 100);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, png(""));
  EXPECT_EQ(*decodeDataURI("data:,a%20b", 100), "a b");
  EXPECT_FALSE(decodeDataURI("data:image/png;base64,abc", 100));
  EXPECT_FALSE(decodeDataURI("data:image/png;base64,AAAAAAAA", 4));
  EXPECT_FALSE(decodeDataURI("data:no-comma", 100));
  EXPECT_EQ(percentDecode("a%20b%zz%4"), "a b%zz%4");
}

TEST(RemoteImageTest, ForbiddenAddresses) {
  struct Case {
    const char* address;
    bool forbidden, forbiddenWithLoopbackAllowed;
  } cases[] = {
      {"127.0.0.1", true, false},      {"::1", true, false},
      {"10.1.2.3", true, true},        {"172.16.0.1", true, true},
      {"172.32.0.1", false, false},    {"192.168.1.1", true, true},
      {"169.254.169.254", true, true}, {"100.64.0.1", true, true},
      {"0.0.0.0", true, true},         {"224.0.0.1", true, true},
      {"fe80::1", true, true},         {"fd00::1", true, true},
      {"::ffff:10.0.0.1", true, true}, {"::ffff:127.0.0.1", true, false},
      {"93.184.216.34", false, false}, {"2606:4700::1111", false, false},
      {"not an address", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isForbiddenImageAddress(c.address, false), c.forbidden) << c.address;
    EXPECT_EQ(isForbiddenImageAddress(c.address, true), c.forbiddenWithLoopbackAllowed)
        << c.address;
  }
}

TEST(RemoteImageTest, DownloadsAreBoundedAndChecked) {
  FakeWeChatServer host;
  host.reply("/ok.png", FakeWeChatServer::file(png("ok")));
  host.reply("/moved.png", FakeWeChatServer::redirect("/ok.png"));
  host.reply("/loop.png", FakeWeChatServer::redirect("/loop.png"));
  host.reply("/slow.png", FakeWeChatServer::slow(png("slow"), 3s));
  host.reply("/big.png", FakeWeChatServer::file(png(std::string(4096, 'x'))));
  host.reply("/gone.png", FakeReply{404, "not found", "text/plain"});
  host.reply("/private.png", FakeWeChatServer::redirect("http://10.255.255.1/x.png"));

  RemoteFetchOptions options;
  options.allowLoopback = true;
  options.timeout = 500ms;
  options.maxBytes = 1024;
  auto url = [&](const char* path) { return host.baseUrl() + path; };
  ASSERT_TRUE(fetchRemoteImage(url("/ok.png"), options));
  EXPECT_EQ(*fetchRemoteImage(url("/moved.png"), options), png("ok"));
  struct Case {
    const char* path;
    std::string want;
  } failures[] = {
      {"/loop.png", "more than 3 redirects"},
      {"/slow.png", "no complete answer within 500 ms"},
      {"/big.png", "larger than 1024 bytes"},
      {"/gone.png", "http status 404"},
      {"/private.png", "refused to download from 10.255.255.1"},
  };
  for (const Case& c : failures) {
    auto r = fetchRemoteImage(url(c.path), options);
    ASSERT_FALSE(r) << c.path;
    EXPECT_NE(r.error().text().find(c.want), std::string::npos) << r.error().text();
  }

  options.allowLoopback = false;
  auto refused = fetchRemoteImage(url("/ok.png"), options);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("refused to download from 127.0.0.1"), std::string::npos);
  EXPECT_FALSE(fetchRemoteImage("ftp://127.0.0.1/x.png", options));
}

}  // namespace
}  // namespace quillo::wechat
