#include "wechat/publish_check.h"

#include "base/error.h"
#include "convert/digest.h"
#include "wechat/limits.h"

namespace quillo::wechat {

namespace {

void checkLength(std::vector<PublishProblem>& out, const char* field, const std::string& text,
                 const WeChatLimit& limit) {
  size_t chars = countCharacters(text);
  if (chars > static_cast<size_t>(limit.value)) {
    out.push_back({field, "",
                   base::format("%s has %zu characters; WeChat allows at most %lld", field, chars,
                                static_cast<long long>(limit.value))});
  }
}

}  // namespace

size_t contentCharacters(std::string_view html) {
  return countCharacters(convert::htmlToPlainText(html));
}

size_t countCharacters(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::vector<PublishProblem> checkArticle(const DraftArticle& article) {
  std::vector<PublishProblem> out;
  checkLength(out, "title", article.Title, limits::kTitleChars);
  checkLength(out, "author", article.Author, limits::kAuthorChars);
  checkLength(out, "digest", article.Digest, limits::kDigestChars);
  size_t chars = contentCharacters(article.Content);
  if (chars >= static_cast<size_t>(limits::kContentChars.value)) {
    out.push_back({"content", "",
                   base::format("content has %zu characters of text; WeChat takes fewer than %lld",
                                chars, static_cast<long long>(limits::kContentChars.value))});
  }
  if (article.Content.size() >= static_cast<size_t>(limits::kContentBytes.value)) {
    out.push_back(
        {"content", "",
         base::format("content has %zu bytes; WeChat takes fewer than %lld", article.Content.size(),
                      static_cast<long long>(limits::kContentBytes.value))});
  }
  return out;
}

std::vector<PublishProblem> checkPlan(const PublishPlan& plan) {
  std::vector<PublishProblem> out = checkArticle(plan.article);
  for (const PlannedImage& image : plan.images) {
    if (!image.problem.empty()) {
      std::string where = image.origin.empty() || image.origin == image.source
                              ? image.source
                              : image.source + " (" + image.origin + ")";
      out.push_back({"image", image.source, "image " + where + ": " + image.problem});
    }
  }
  if (plan.coverFile && !plan.coverFile->problem.empty()) {
    out.push_back({"cover", plan.coverFile->source,
                   "cover " + plan.coverFile->source + ": " + plan.coverFile->problem});
  }
  if (plan.coverMediaID.empty() && !plan.coverFile && !plan.coverFromBody) {
    out.push_back({"cover", "",
                   "no cover: WeChat requires one; give --cover or --cover-media-id, or put an "
                   "image in the article"});
  }
  return out;
}

}  // namespace quillo::wechat
