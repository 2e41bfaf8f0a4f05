/*
 * Tests AppError, the coded error made by New, Newf and WithDetails, or converted from any
 * base::Error by Wrap. Its text is always "CODE: message". Wrap keeps an AppError's own code and
 * details only when the error it is given is itself one. WithDetails returns a new value and
 * leaves its source unchanged.
 */
#include "output/app_error.h"

#include <gtest/gtest.h>

#include <expected>

#include "output/codes.h"

namespace quillo::output {
namespace {

TEST(AppError, TextIsCodeColonMessage) {
  // Newf formats printf-style, so %s and %d become x.yaml and 3. Error() and error().text() both
  // put the code in front.
  AppError e = Newf(kConfigError, "load %s: %d", "x.yaml", 3);
  EXPECT_EQ(e.Code(), "CONFIG_ERROR");
  EXPECT_EQ(e.Message(), "load x.yaml: 3");
  EXPECT_EQ(e.Error(), "CONFIG_ERROR: load x.yaml: 3");
  EXPECT_EQ(e.error().text(), "CONFIG_ERROR: load x.yaml: 3");
  EXPECT_EQ(e.Details(), nullptr);
  // A default-constructed AppError is absent and its text is empty.
  EXPECT_EQ(AppError().Error(), "");
}

// An empty base::Error wraps to an absent AppError, which converts to false.
TEST(Wrap, AbsentErrorGivesAbsentAppError) { EXPECT_FALSE(Wrap(base::Error(), kInvalidInput)); }

TEST(Wrap, AppErrorKeepsItsOwnCodeAndDetails) {
  AppError original =
      New(kFileNotFound, "input file not found: a.md").WithDetails({{"path", "a.md"}});
  AppError wrapped = Wrap(original, kInvalidInput);
  // record() compares equal to the original's, so the code and details come through untouched by
  // the fallback code.
  EXPECT_EQ(wrapped.record(), original.record());
  EXPECT_EQ(wrapped.Code(), "FILE_NOT_FOUND");
  ASSERT_NE(wrapped.Details(), nullptr);
  EXPECT_EQ(wrapped.Details()->at("path"), Value("a.md"));
}

TEST(Wrap, OrdinaryErrorGetsCodeAndCompleteTextAndStaysReachable) {
  base::Error cause = base::newError("permission denied");
  base::Error err = base::wrap(cause, "load env");
  AppError wrapped = Wrap(err, kConfigError);
  EXPECT_EQ(wrapped.Code(), "CONFIG_ERROR");
  EXPECT_EQ(wrapped.Message(), "load env: permission denied");
  // is(cause) still finds the innermost error through the wrap chain.
  EXPECT_TRUE(wrapped.error().is(cause));
}

TEST(Wrap, LooksOnlyAtTheErrorItselfNotAtWrappedAppErrors) {
  base::Error inner = New(kFileNotFound, "gone");
  // Wrap looks only at the outermost error. The base::wrap layer hides the inner AppError, so the
  // fallback code applies, and the inner text, code included, becomes part of the message.
  AppError wrapped = Wrap(base::wrap(inner, "context"), kInvalidInput);
  EXPECT_EQ(wrapped.Code(), "INVALID_INPUT");
  EXPECT_EQ(wrapped.Message(), "context: FILE_NOT_FOUND: gone");
  // The inner record is still found by a search through the chain.
  ASSERT_NE(wrapped.error().find<AppErrorRecord>(), nullptr);
}

TEST(WithDetails, ReplacesWholesaleAndLeavesTheOriginalAlone) {
  AppError first = New(kInvalidInput, "bad").WithDetails({{"a", 1}, {"b", 2}});
  AppError second = first.WithDetails({{"c", 3}});
  EXPECT_EQ(*second.Details(), (Map{{"c", 3}}));
  EXPECT_EQ(*first.Details(), (Map{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(second.Error(), first.Error());
  // WithDetails on an absent AppError stays absent.
  EXPECT_FALSE(AppError().WithDetails({{"a", 1}}));
}

TEST(AppError, TravelsThroughExpectedAsAnErrorValue) {
  auto handler = []() -> std::expected<void, base::Error> {
    return std::unexpected(New(kWeChatAuthError, "no credentials"));
  };
  auto result = handler();
  ASSERT_FALSE(result);
  // Even after travelling as a plain base::Error through std::expected, the value is still
  // recognised by Wrap and keeps its own code over the fallback.
  EXPECT_EQ(Wrap(result.error(), kInvalidInput).Code(), "WECHAT_AUTH_ERROR");
}

}  // namespace
}  // namespace quillo::output
