// Where the Markdown writer puts what it writes: as HTML text, or as the
// nodes of a fragment tree. The writer says the same things to either, so the
// tree is node for node what parsing the text would give.
#pragma once

#include <string>
#include <string_view>

namespace quillo::markdown {

class MarkupSink {
 public:
  virtual ~MarkupSink() = default;

  // A start tag: beginTag, its attributes in order, endStartTag. Values are
  // plain text; the sink escapes them if it writes text.
  void beginTag(std::string_view name) {
    wrote();
    doBeginTag(name);
  }
  void attribute(std::string_view key, std::string_view value) { doAttribute(key, value); }
  // A link or image destination: percent-encoded where a URL may not hold
  // a character, as the CommonMark renderer writes it.
  void urlAttribute(std::string_view key, std::string_view url) { doUrlAttribute(key, url); }
  void endStartTag() { doEndStartTag(); }
  void endTag(std::string_view name) {
    wrote();
    doEndTag(name);
  }
  // Characters of text, unescaped.
  void text(std::string_view chars) {
    if (chars.empty()) return;
    wrote();
    lineStart_ = chars.back() == '\n';
    doText(chars);
  }
  // Markup that this program made (a highlighted block, a callout box's
  // frame): tags and escaped text in a small, known form.
  void markup(std::string_view html) {
    if (html.empty()) return;
    wrote();
    lineStart_ = html.back() == '\n';
    doMarkup(html);
  }
  // Raw HTML of the article, passed through as written.
  void rawHtml(std::string_view html) {
    if (html.empty()) return;
    wrote();
    lineStart_ = html.back() == '\n';
    doRawHtml(html);
  }

  // Starts a block on a fresh line, unless nothing was written since the
  // end of a fenced code block, which the next block follows directly.
  void cr() {
    if (!lineStart_ && !afterFence_) text("\n");
  }
  void fenceEnded() { afterFence_ = true; }

  // True once the sink cannot take what the writer says (see TreeSink).
  bool stopped() const { return stopped_; }

 protected:
  void stop() { stopped_ = true; }

  virtual void doBeginTag(std::string_view name) = 0;
  virtual void doAttribute(std::string_view key, std::string_view value) = 0;
  virtual void doUrlAttribute(std::string_view key, std::string_view url) = 0;
  virtual void doEndStartTag() = 0;
  virtual void doEndTag(std::string_view name) = 0;
  virtual void doText(std::string_view chars) = 0;
  virtual void doMarkup(std::string_view html) = 0;
  virtual void doRawHtml(std::string_view html) = 0;

 private:
  void wrote() {
    lineStart_ = false;
    afterFence_ = false;
  }

  bool lineStart_ = true;  // nothing written yet, or a line feed last
  bool afterFence_ = false;
  bool stopped_ = false;
};

// The sink that writes HTML text.
class HtmlTextSink final : public MarkupSink {
 public:
  std::string take() { return std::move(out_); }

 private:
  void doBeginTag(std::string_view name) override;
  void doAttribute(std::string_view key, std::string_view value) override;
  void doUrlAttribute(std::string_view key, std::string_view url) override;
  void doEndStartTag() override { out_ += '>'; }
  void doEndTag(std::string_view name) override;
  void doText(std::string_view chars) override;
  void doMarkup(std::string_view html) override { out_ += html; }
  void doRawHtml(std::string_view html) override { out_ += html; }

  std::string out_;
};

}  // namespace quillo::markdown
