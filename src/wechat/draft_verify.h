// What WeChat stored, compared with what was sent: the editor behind the API
// drops images from foreign hosts, runs of spaces and other markup without
// a word, so a draft is read back and every loss is named.
#pragma once

#include <string>
#include <vector>

#include "wechat/client.h"
#include "wechat/draft_admin.h"

namespace quillo::wechat {

// One warning per difference that a reader would see: the title, images
// missing from the stored body, line breaks lost in code blocks, and a
// body whose visible text has another length. Empty when they agree.
std::vector<std::string> compareStoredArticle(const DraftArticle& sent,
                                              const StoredArticle& stored);

// The line breaks inside <pre> elements: <br> elements and line feeds.
size_t codeLineBreaks(const std::string& html);

}  // namespace quillo::wechat
