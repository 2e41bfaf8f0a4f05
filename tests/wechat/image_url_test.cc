// Which image addresses may go into a draft body.
#include "wechat/image_url.h"

#include <gtest/gtest.h>

namespace quillo::wechat {
namespace {

TEST(WeChatImageURLTest, OnlyHttpsOnWeChatsImageHostsWithHttpUpgraded) {
  // Accepted URLs come back with https and a lowercased scheme and host, e.g. the all-uppercase
  // HTTP case returns as lowercase https. Refusals cover other schemes, scheme-relative forms,
  // other hosts reached through userinfo, suffixes, ports or a trailing dot, characters that could
  // end an HTML attribute, and overlong text.
  struct Case {
    std::string url;
    std::string want;  // empty: refused
    std::string why;   // part of the refusal
  } cases[] = {
      {"https://mmbiz.qpic.cn/mmbiz_png/abc/0?wx_fmt=png",
       "https://mmbiz.qpic.cn/mmbiz_png/abc/0?wx_fmt=png", ""},
      // What uploadimg and add_material really answer.
      {"http://mmbiz.qpic.cn/mmbiz_jpg/abc/0", "https://mmbiz.qpic.cn/mmbiz_jpg/abc/0", ""},
      {"HTTP://MMBIZ.QPIC.CN/a", "https://mmbiz.qpic.cn/a", ""},
      {"https://mmbiz.qlogo.cn/mmbiz/x/0", "https://mmbiz.qlogo.cn/mmbiz/x/0", ""},
      {"https://mmbiz.qpic.cn", "https://mmbiz.qpic.cn", ""},
      {"javascript:alert(1)", "", "is not an http(s) URL"},
      {"data:image/png;base64,AA==", "", "is not an http(s) URL"},
      {"//mmbiz.qpic.cn/a", "", "is not an http(s) URL"},
      {"ftp://mmbiz.qpic.cn/a", "", "is not an http(s) URL"},
      {"https://evil.example/a.png", "", "is not on WeChat's image hosts"},
      {"https://mmbiz.qpic.cn.evil.example/a", "", "is not on WeChat's image hosts"},
      {"https://mmbiz.qpic.cn@evil.example/a", "", "is not on WeChat's image hosts"},
      {"https://evil.example@mmbiz.qpic.cn/a", "", "is not on WeChat's image hosts"},
      {"https://mmbiz.qpic.cn:8443/a", "", "is not on WeChat's image hosts"},
      {"https://mmbiz.qpic.cn./a", "", "is not on WeChat's image hosts"},
      {"https://mmbiz.qpic.cn/a\" onerror=\"alert(1)", "", "holds characters that URLs do not"},
      {"https://mmbiz.qpic.cn\\@evil.example/a", "", "holds characters that URLs do not"},
      {"https://mmbiz.qpic.cn/a b", "", "holds characters that URLs do not"},
      {"https://mmbiz.qpic.cn/a\nb", "", "holds characters that URLs do not"},
      {"https://mmbiz.qpic.cn/" + std::string(3000, 'a'), "", "is too long"},
      {"", "", "is not an http(s) URL"},
  };
  for (const Case& c : cases) {
    auto got = wechatImageURL(c.url);
    if (!c.want.empty()) {
      ASSERT_TRUE(got) << c.url << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
      continue;
    }
    // If a refused case was accepted, the message shows the URL that came back.
    ASSERT_FALSE(got) << c.url << " gave " << *got;
    EXPECT_NE(got.error().text().find(c.why), std::string::npos) << got.error().text();
    // Every refusal also names the accepted image host, so the user learns what would pass.
    EXPECT_NE(got.error().text().find("mmbiz.qpic.cn"), std::string::npos);
  }
  // A refused URL is shown printable and cut short.
  auto shown = wechatImageURL("javascript:\x01" + std::string(500, 'x'));
  ASSERT_FALSE(shown);
  // The control byte is shown as a \x01 escape inside quotes, and the 500-character tail is cut so
  // the whole message stays under 300 characters.
  EXPECT_NE(shown.error().text().find("\"javascript:\\x01xxx"), std::string::npos);
  EXPECT_LT(shown.error().text().size(), 300u) << shown.error().text();
}

}  // namespace
}  // namespace quillo::wechat
