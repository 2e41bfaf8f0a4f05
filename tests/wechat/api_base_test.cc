#include "wechat/api_base.h"

#include <gtest/gtest.h>

namespace quillo::wechat {
namespace {

TEST(APIBaseTest, AcceptsHttpsAnywhereAndHttpOnlyOnLoopback) {
  struct Case {
    std::string in;
    std::string want;  // empty: refused
  } cases[] = {
      {"", std::string(kDefaultAPIBase)},
      {"https://relay.example.com", "https://relay.example.com"},
      {"https://relay.example.com/wechat/", "https://relay.example.com/wechat"},
      {"HTTPS://relay.example.com", "HTTPS://relay.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.9.8.7:1//", "http://127.9.8.7:1"},
      {"http://localhost:9", "http://localhost:9"},
      {"http://[::1]:9", "http://[::1]:9"},
      {"http://relay.example.com", ""},
      {"http://10.0.0.1", ""},
      {"http://128.0.0.1", ""},
      {"http://127.0.0.1.example.com", ""},
      {"http://localhost.example.com", ""},
      {"http://[::2]", ""},
      {"ftp://127.0.0.1", ""},
      {"127.0.0.1:8080", ""},
      {"https://relay.example.com/?x=1", ""},
      {"https://relay.example.com/#top", ""},
      {"not a url", ""},
      {"/", ""},
  };
  for (const Case& c : cases) {
    auto got = resolveAPIBase(c.in);
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.in;
      EXPECT_TRUE(got.error().text().starts_with("QUILLO_WECHAT_API_BASE: ")) << c.in;
    } else {
      ASSERT_TRUE(got) << c.in << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(APIBaseTest, RefusalNeverRepeatsTheValue) {
  auto got = resolveAPIBase("http://user:hunter2@relay.example.com");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text().find("hunter2"), std::string::npos);
}

TEST(APIBaseTest, LoopbackHosts) {
  for (const char* host :
       {"localhost", "LOCALHOST", "127.0.0.1", "127.255.255.254", "::1", "[::1]"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const char* host : {"", "0.0.0.0", "126.0.0.1", "::", "example.com", "[::ffff:10.0.0.1]"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace quillo::wechat
