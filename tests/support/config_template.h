// The configuration file `quillo init` writes, spelled out apart from the
// code that writes it, so that a test catches a change to either.
#pragma once

#include <string>

namespace quillo::testing {

inline const std::string kConfigTemplate =
    "# quillo 配置文件\n"
    "# 路径优先级（高→低）：CLI flags > 环境变量 > 项目配置 > 用户配置 > 默认值\n"
    "#\n"
    "# 微信公众号凭证也可通过环境变量提供（优先级高于本文件）：\n"
    "#   WECHAT_APP_ID / WECHAT_APP_SECRET / WECHAT_ACCESS_TOKEN\n"
    "\n"
    "wechat:\n"
    "  app_id: \"\"              # 公众号 AppID\n"
    "  app_secret: \"\"          # 公众号 AppSecret（敏感）\n"
    "  access_token: \"\"        # 可选：直接提供 access_token（敏感）\n"
    "  default_author: \"quillo\"\n"
    "  default_theme: \"default\"\n"
    "\n"
    "output:\n"
    "  pretty: false           # 默认是否美化 JSON 输出\n"
    "  quiet: false            # 默认是否抑制非必要 stderr 输出\n";

}  // namespace quillo::testing
