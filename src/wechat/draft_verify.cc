/*
 * Compares a sent article with what WeChat stored and turns each visible difference into a
 * warning. The differences checked are the title, image sources missing from the stored body,
 * fewer line breaks inside <pre> blocks, and a different count of text characters. It uses only
 * the two articles given and makes no request.
 */
#include "wechat/draft_verify.h"

#include <algorithm>

#include "base/error.h"
#include "wechat/img_src.h"
#include "wechat/publish_check.h"

namespace quillo::wechat {

// Each search resumes after the previous block's close, so blocks are counted once each. An
// unclosed <pre> runs to the end of the text. For example, "<pre>a\nb<br>c</pre><pre>d\n</pre>"
// gives 2 for the first block and 1 for the second, 3 in all.
size_t codeLineBreaks(const std::string& html) {
  size_t breaks = 0;
  for (size_t open = html.find("<pre"); open != std::string::npos;
       open = html.find("<pre", open + 4)) {
    size_t close = html.find("</pre>", open);
    if (close == std::string::npos) close = html.size();
    for (size_t i = open; i < close; ++i) {
      if (html[i] == '\n') ++breaks;
      if (html.compare(i, 3, "<br") == 0) ++breaks;
    }
    open = close;
  }
  return breaks;
}

std::vector<std::string> compareStoredArticle(const DraftArticle& sent,
                                              const StoredArticle& stored) {
  std::vector<std::string> warnings;
  if (stored.Title != sent.Title) {
    warnings.push_back("WeChat stored the title \"" + stored.Title + "\" instead of \"" +
                       sent.Title + "\"");
  }

  std::vector<std::string> kept;
  for (const ImgSrc& src : findImgSrcs(stored.Content)) kept.push_back(src.value);
  std::vector<std::string> lost;
  // Sources are matched as exact strings, and each occurrence in the sent body is checked on its
  // own. Sent a, b, b with only a stored gives b twice in the list.
  for (const ImgSrc& src : findImgSrcs(sent.Content)) {
    if (std::find(kept.begin(), kept.end(), src.value) == kept.end()) lost.push_back(src.value);
  }
  if (!lost.empty()) {
    std::string list;
    for (const std::string& src : lost) list += (list.empty() ? "" : ", ") + src;
    warnings.push_back(base::format("WeChat dropped %zu image(s) from the body: %s", lost.size(),
                                    list.c_str()));
  }

  const size_t sentBreaks = codeLineBreaks(sent.Content);
  const size_t storedBreaks = codeLineBreaks(stored.Content);
  // Only a loss warns; a stored body with more breaks passes silently.
  if (storedBreaks < sentBreaks) {
    warnings.push_back(
        base::format("WeChat kept %zu of the %zu line breaks in code blocks: code may show on "
                     "fewer lines",
                     storedBreaks, sentBreaks));
  }

  const size_t sentChars = contentCharacters(sent.Content);
  const size_t storedChars = contentCharacters(stored.Content);
  // Any difference warns, in either direction.
  if (storedChars != sentChars) {
    warnings.push_back(base::format(
        "the body WeChat stored has %zu characters of text, %zu were sent", storedChars,
        sentChars));
  }
  return warnings;
}

}  // namespace quillo::wechat
