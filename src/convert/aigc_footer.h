// The footer that declares an article written with AI assistance, tested,
// verified and edited by its author.
#pragma once

#include <string>
#include <string_view>

namespace quillo::convert {

inline constexpr std::string_view kAIGCFooter =
    "<p style=\"text-align: center; font-size: 13px; color: #9ca3af; margin-top: 48px; "
    "padding-top: 24px; border-top: 1px solid "
    "#e5e7eb;\">本文由 AI 辅助创作，作者进行了实测验证和编辑修改。</p>";

// `html`, a line feed, and the footer.
std::string appendAIGCFooter(std::string_view html);

}  // namespace quillo::convert
