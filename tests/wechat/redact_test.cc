/*
 * Tests redactSecrets and redactValues: the first cuts each http or https URL down to scheme, host
 * and port, dropping userinfo, path and query, and replaces every listed secret with [redacted];
 * the second replaces only the listed secrets and leaves URLs whole.
 */
#include "wechat/redact.h"

#include <gtest/gtest.h>

namespace quillo::wechat {
namespace {

TEST(RedactTest, CutsUrlsToHostAndHidesSecrets) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"Could not resolve host: api.example.com", "Could not resolve host: api.example.com"},
      {"GET https://api.example.com/cgi-bin/token?appid=a&secret=S3CR3T failed",
       "GET https://api.example.com failed"},
      {"see 'http://user:pw@127.0.0.1:9/x?access_token=T0K3N'", "see 'http://127.0.0.1:9'"},
      {"two http://a/b?c and https://d?e=f", "two http://a and https://d"},
      {"bare S3CR3T and T0K3N twice T0K3N", "bare [redacted] and [redacted] twice [redacted]"},
      {"ends with scheme http://", "ends with scheme http://"},
  };
  for (const Case& c : cases) {
    // The list ends with an empty secret, and the expected outputs show it replaces nothing; a
    // bare scheme with no host is left as it is.
    EXPECT_EQ(redactSecrets(c.in, {"S3CR3T", "T0K3N", ""}), c.want) << c.in;
  }
  // Values only: URLs in WeChat's own messages stay.
  EXPECT_EQ(redactValues("see https://x.example/a?b for S3CR3T", {"S3CR3T", ""}),
            "see https://x.example/a?b for [redacted]");
}

}  // namespace
}  // namespace quillo::wechat
