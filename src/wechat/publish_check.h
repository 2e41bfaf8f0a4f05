// What WeChat is known to refuse or silently drop, checked before the first
// request so that every problem is reported at once and nothing is sent
// for an article that cannot be published as it is. The limits come from
// wechat/limits.h.
#pragma once

#include <string>
#include <vector>

#include "wechat/client.h"
#include "wechat/publish_plan.h"

namespace quillo::wechat {

struct PublishProblem {
  std::string field;   // "title", "author", "digest", "content", "cover" or "image"
  std::string source;  // the image source or cover path; empty for other fields
  std::string message;
};

// The problems of the article's fields: title, author and digest length,
// content size in characters and bytes. Text is counted in Unicode
// characters, as WeChat counts them.
std::vector<PublishProblem> checkArticle(const DraftArticle& article);

// The characters of the content that count against WeChat's limit on an
// article's length: those of its visible text, as the editor's word count
// shows them. The markup and inline styles count only against the size in
// bytes, and so do the line feeds between blocks; counting them would refuse
// articles a reader sees as well under the limit. Scripts and style
// elements show nothing; code blocks count every character.
size_t contentCharacters(std::string_view html);

// The article's problems followed by those of its images and its cover.
// The body is measured as it will be sent: an image embedded as a data:
// URI that is to be uploaded counts as an address on WeChat's host, not as
// its (much longer) data.
std::vector<PublishProblem> checkPlan(const PublishPlan& plan);

// The number of Unicode characters of UTF-8 `text` (stray bytes count one each).
size_t countCharacters(std::string_view text);

}  // namespace quillo::wechat
