// The footer that declares an article written with AI assistance, tested,
// verified and edited by its author.
#pragma once

#include <string_view>

#include "html/fragment.h"

namespace quillo::convert {

inline constexpr std::string_view kAIGCFooterStyle =
    "text-align: center; font-size: 13px; color: #9ca3af; margin-top: 48px; padding-top: 24px; "
    "border-top: 1px solid #e5e7eb;";
inline constexpr std::string_view kAIGCFooterText =
    "本文由 AI 辅助创作，作者进行了实测验证和编辑修改。";

// Ends the document with a line feed and the footer paragraph, which
// written out reads <p style="kAIGCFooterStyle">kAIGCFooterText</p>.
void appendAIGCFooter(html::FragmentDoc& doc);

}  // namespace quillo::convert
