#include "wechat/publish_check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>

#include "base/error.h"
#include "convert/digest.h"
#include "html/fragment.h"
#include "wechat/img_src.h"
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

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool insidePre(const html::Node* n) {
  for (const html::Node* up = n->parent(); up != nullptr; up = up->parent()) {
    if (up->isElement("pre")) return true;
  }
  return false;
}

// Elements that start and end a line of their own where a reader sees them.
constexpr std::string_view kLineElements[] = {
    "address", "article", "aside",      "blockquote", "br",      "dd",    "details", "div",
    "dl",      "dt",      "figcaption", "figure",     "footer",  "h1",    "h2",      "h3",
    "h4",      "h5",      "h6",         "header",     "hr",      "li",    "main",    "nav",
    "ol",      "p",       "pre",        "section",    "summary", "table", "tbody",   "td",
    "tfoot",   "th",      "thead",      "tr",         "ul"};

// A neighbour that starts or ends a line by itself: no node, or a block
// (paragraph, list item, table cell, line break).
bool breaksLine(const html::Node* n) {
  if (n == nullptr) return true;
  if (!n->isElement() || !n->ns.empty()) return false;
  return std::find(std::begin(kLineElements), std::end(kLineElements), n->data) !=
         std::end(kLineElements);
}

// What a text node shows a reader, in characters. Outside code, a run of
// white space shows as one space, and none at all where a block or a line
// break starts or ends the line: the line feeds that lay out the HTML
// source between blocks show nothing. Code keeps every character.
size_t visibleCharacters(const html::Node* text) {
  const std::string& data = text->data;
  if (insidePre(text)) return countCharacters(data);
  size_t count = 0;
  bool inSpace = false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (isAsciiSpace(data[i])) {
      if (!inSpace) ++count;
      inSpace = true;
      continue;
    }
    inSpace = false;
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) ++count;
  }
  if (count == 0) return 0;
  const bool breakBefore = breaksLine(text->prevSibling());
  const bool breakAfter = breaksLine(text->nextSibling());
  if (std::all_of(data.begin(), data.end(), isAsciiSpace)) {
    return breakBefore || breakAfter ? 0 : 1;
  }
  if (isAsciiSpace(data.front()) && breakBefore) --count;
  if (isAsciiSpace(data.back()) && breakAfter) --count;
  return count;
}

// Elements whose content no reader sees.
bool hidden(const html::Node* n) { return n->isElement("script") || n->isElement("style"); }

}  // namespace

size_t contentCharacters(std::string_view html) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return countCharacters(convert::htmlToPlainText(html));
  const html::Node* root = html::fragmentRoot(*doc);
  if (root == nullptr) return 0;
  size_t count = 0;
  for (const html::Node* n = html::nextInSubtree(root, root); n != nullptr;) {
    if (hidden(n)) {
      // Past the element's subtree.
      const html::Node* next = nullptr;
      for (const html::Node* up = n; up != root && next == nullptr; up = up->parent()) {
        next = up->nextSibling();
      }
      n = next;
      continue;
    }
    if (n->isText()) count += visibleCharacters(n);
    n = html::nextInSubtree(n, root);
  }
  return count;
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

namespace {

// An address as long as those WeChat gives uploaded images, and longer
// than most: the exact body is checked again once the uploads have given
// the real ones.
constexpr std::string_view kUploadedAddressStandIn =
    "https://mmbiz.qpic.cn/mmbiz_png/"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx/"
    "0?wx_fmt=png";

// The article with every data: image that is to be uploaded given an
// address of WeChat's length: formulas and diagrams drawn as pictures make
// the body long only until they are uploaded.
DraftArticle articleAsSent(const PublishPlan& plan) {
  std::map<std::string, std::string> addresses;
  for (const PlannedImage& image : plan.images) {
    bool sent = image.route == ImageRoute::kContentImage || image.route == ImageRoute::kMaterial;
    if (sent && image.kind == ImageSourceKind::kData) {
      addresses[image.source] = std::string(kUploadedAddressStandIn);
    }
  }
  DraftArticle article = plan.article;
  if (!addresses.empty()) article.Content = replaceImgSrcs(article.Content, addresses);
  return article;
}

}  // namespace

std::vector<PublishProblem> checkPlan(const PublishPlan& plan) {
  std::vector<PublishProblem> out = checkArticle(articleAsSent(plan));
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
