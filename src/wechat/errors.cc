/*
 * Builds the texts of the wechat error records and holds the hints for known WeChat error codes.
 * An APIError built from a code appends the hint from draftErrorHint to its text, and Hint() reads
 * the same table, so the two agree. Records built around a cause hand that cause to
 * base::ErrorObject as well as quoting its text, so it stays reachable through Err().
 */
#include "wechat/errors.h"

#include <cinttypes>
#include <utility>

namespace quillo::wechat {

namespace {

// For op "create draft" and code 45003 the text is "wechat api error during create draft:
// errcode=45003 errmsg=<msg>; hint: <hint>". A code without a hint, such as 0, ends after errmsg.
std::string apiErrorText(const std::string& op, int64_t code, const std::string& msg) {
  std::string text = base::format("wechat api error during %s: errcode=%" PRId64 " errmsg=%s",
                                  op.c_str(), code, msg.c_str());
  if (std::string hint = draftErrorHint(code); !hint.empty()) {
    text += "; hint: ";
    text += hint;
  }
  return text;
}

}  // namespace

// The stored reason lacks the "wechat auth error: " prefix that the text carries.
AuthError::AuthError(std::string reason)
    : base::ErrorObject("wechat auth error: " + reason), reason_(std::move(reason)) {}

NetworkError::NetworkError(std::string op, base::Error err)
    : base::ErrorObject(base::format("network error during %s: %s", op.c_str(), err.text().c_str()),
                        err),
      op_(std::move(op)) {}

FileError::FileError(std::string path, base::Error err)
    : base::ErrorObject(base::format("file error: %s: %s", path.c_str(), err.text().c_str()), err),
      path_(std::move(path)) {}

APIError::APIError(std::string op, int64_t errCode, std::string errMsg)
    : base::ErrorObject(apiErrorText(op, errCode, errMsg)),
      op_(std::move(op)),
      errCode_(errCode),
      errMsg_(std::move(errMsg)) {}

// errCode_ stays 0 and errMsg_ empty here, so Hint() returns an empty string for these local
// failures.
APIError::APIError(std::string op, base::Error err)
    : base::ErrorObject(
          base::format("wechat api error during %s: %s", op.c_str(), err.text().c_str()), err),
      op_(std::move(op)) {}

namespace {

// Three problems give "article not publishable: <first message> (and 2 more)"; an empty list gives
// "unknown problem" with no count.
std::string checkErrorText(const std::vector<CheckProblem>& problems) {
  std::string text = "article not publishable: ";
  text += problems.empty() ? std::string("unknown problem") : problems.front().message;
  if (problems.size() > 1) text += base::format(" (and %zu more)", problems.size() - 1);
  return text;
}

}  // namespace

CheckError::CheckError(std::vector<CheckProblem> problems)
    : base::ErrorObject(checkErrorText(problems)), problems_(std::move(problems)) {}

std::string APIError::Hint() const { return draftErrorHint(errCode_); }

// Several codes share one hint: 40164 with 45028, 48001 with 48004, and 53500 with 53501. 40001
// and 42001 are also the codes the HTTP client treats as an expired token.
std::string draftErrorHint(int64_t code) {
  switch (code) {
    case 40001:
      return "access_token 无效或已过期，请检查 app_id/app_secret 或重新获取 token。";
    case 40007:
      return "media_id 无效：封面或素材的 media_id 不属于本公众号或已被删除，请重新上传封面或改用 "
             "--cover。";
    case 40013:
      return "AppID 无效，请检查 wechat.app_id 是否与公众号后台「开发-基本配置」中的一致。";
    case 40125:
      return "AppSecret 无效，请检查 wechat.app_secret，或在公众号后台重置后重新设置。";
    case 42001:
      return "access_token 已过期，请重试；若配置了 "
             "wechat.access_token，请更新或删除它以自动获取。";
    case 45110:
      return "作者名超出限制，请将作者缩短到 16 个字符以内。";
    case 40164:
    case 45028:
      return "调用方 IP 不在公众号 IP 白名单中，请在公众号后台「开发-基本配置」添加服务器 IP。";
    case 41001:
      return "缺少 access_token 参数。";
    case 45002:
      return "草稿内容超出微信限制，请精简正文或减小内嵌 HTML 体积。";
    case 45003:
      return "草稿标题超出限制，请将标题缩短到 32 个字符以内。";
    case 45004:
      return "草稿摘要超出限制，请将 digest 缩短到 128 个字符以内。";
    case 48001:
    case 48004:
      // Since July 2025 the publish endpoints answer this way to personal
      // and unverified accounts, which is what most writers meet.
      return "接口未授权：该公众号无权调用此接口。自 2025 年 7 "
             "月起，个人主体及未认证的公众号不能通过接口发布或群发预览；草稿接口不受影响，"
             "可在公众号后台手动操作，或完成微信认证后重试。";
    case 45009:
      return "今日接口调用次数已达上限（预览每天最多 100 次），请明天再试，或在公众号后台查看配额。";
    case 44003:
      return "图文消息内容为空：请检查正文或草稿的 media_id 是否正确。";
    case 53503:
      return "草稿未通过发布检查，暂不能发布：请在公众号后台打开该草稿，按提示修改后重试。";
    case 53504:
      return "原创声明校验未通过：请检查草稿的原创声明或转载内容后重试。";
    case 53505:
      return "草稿需先通过平台审核或存在违规内容，暂不能发布：请在公众号后台查看原因。";
    case 88000:
      return "该公众号没有留言（评论）权限：请关闭留言设置后重试，或在公众号后台开通留言功能。";
    case 53404:
      return "账号已被限制操作权限。";
    case 53500:
    case 53501:
      return "触发发布频率限制或内容安全校验，请稍后重试或检查内容合规性。";
    // An empty hint makes apiErrorText add nothing and Hint() return empty.
    default:
      return "";
  }
}

}  // namespace quillo::wechat
