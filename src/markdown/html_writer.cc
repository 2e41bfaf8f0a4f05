#include "markdown/html_writer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/code_block.h"
#include "markdown/containers.h"
#include "markdown/escape.h"
#include "markdown/markup_sink.h"
#include "markdown/math_syntax.h"

namespace quillo::markdown {
namespace {

std::string_view view(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string_view literalOf(cmark_node* node) { return view(cmark_node_get_literal(node)); }

std::string_view typeString(cmark_node* node) {
  const char* type = cmark_node_get_type_string(node);
  return type == nullptr ? std::string_view() : std::string_view(type);
}

bool isFenced(cmark_node* node) {
  // The library dereferences every out-pointer, so none may be null.
  int length = 0, offset = 0;
  char character = 0;
  return cmark_node_get_fenced(node, &length, &offset, &character) != 0;
}

struct AlertKind {
  std::string_view marker;   // between "[!" and "]", in capitals
  std::string_view callout;  // the callout kind that draws it
  std::string_view title;
};

// Our callouts know tip, warning, info and danger; an important note is
// drawn as information.
constexpr AlertKind kAlertKinds[] = {
    {"NOTE", "info", "NOTE"},           {"TIP", "tip", "TIP"},
    {"IMPORTANT", "info", "IMPORTANT"}, {"WARNING", "warning", "WARNING"},
    {"CAUTION", "danger", "CAUTION"},
};

// The alert whose marker, in any case, is the whole first line of the
// quote's first paragraph; `markerNodes` receives the nodes that form it,
// with the line break after it, or the whole paragraph when it holds nothing
// else.
const AlertKind* alertMarker(cmark_node* quote, std::vector<cmark_node*>& markerNodes) {
  cmark_node* paragraph = cmark_node_first_child(quote);
  if (paragraph == nullptr || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) {
    return nullptr;
  }
  std::string line;
  cmark_node* child = cmark_node_first_child(paragraph);
  for (; child != nullptr && cmark_node_get_type(child) == CMARK_NODE_TEXT;
       child = cmark_node_next(child)) {
    line += literalOf(child);
    markerNodes.push_back(child);
  }
  if (child != nullptr && cmark_node_get_type(child) != CMARK_NODE_SOFTBREAK &&
      cmark_node_get_type(child) != CMARK_NODE_LINEBREAK) {
    return nullptr;
  }
  if (!line.starts_with("[!") || !line.ends_with(']')) return nullptr;
  std::string marker;
  for (char c : line.substr(2, line.size() - 3)) {
    marker += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const AlertKind& kind : kAlertKinds) {
    if (kind.marker != marker) continue;
    if (child == nullptr) {
      markerNodes.push_back(paragraph);
    } else {
      markerNodes.push_back(child);
    }
    return &kind;
  }
  return nullptr;
}

class Writer {
 public:
  Writer(const WriterOptions& options, Highlighter& highlighter, MarkupSink& out)
      : options_(options), highlighter_(highlighter), out_(out) {}

  // The highlighter may throw (its module cannot be loaded); the iterator is
  // freed on the way out all the same.
  void run(cmark_node* root) {
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(root),
                                                                 &cmark_iter_free);
    cmark_event_type event;
    while (!out_.stopped() && (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      node(cmark_iter_get_node(iter.get()), event == CMARK_EVENT_ENTER);
    }
  }

 private:
  // Starts a block on a fresh line. A fenced block ends with "</pre>" and
  // nothing after it, so the next block follows directly.
  void cr() { out_.cr(); }

  void tag(std::string_view name) {
    out_.beginTag(name);
    out_.endStartTag();
  }

  void node(cmark_node* n, bool entering) {
    if (plain_ != nullptr) {
      if (n != plain_) {
        // Inside an image only the text forms the alt attribute.
        plainText(n, entering);
        return;
      }
      plain_ = nullptr;
    }
    if (skipped_.contains(n)) return;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_DOCUMENT:
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        blockQuote(n, entering);
        break;
      case CMARK_NODE_LIST:
        list(n, entering);
        break;
      case CMARK_NODE_ITEM:
        item(n, entering);
        break;
      case CMARK_NODE_HEADING: {
        const char name[] = {'h', static_cast<char>('0' + cmark_node_get_heading_level(n)), '\0'};
        if (entering) {
          cr();
          tag(name);
        } else {
          out_.endTag(name);
          out_.text("\n");
        }
        break;
      }
      case CMARK_NODE_CODE_BLOCK:
        codeBlock(n);
        break;
      case CMARK_NODE_HTML_BLOCK:
        cr();
        out_.rawHtml(literalOf(n));
        cr();
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        tag("hr");
        out_.text("\n");
        break;
      case CMARK_NODE_PARAGRAPH:
        paragraph(n, entering);
        break;
      case CMARK_NODE_TEXT:
        out_.text(literalOf(n));
        break;
      case CMARK_NODE_LINEBREAK:
        tag("br");
        out_.text("\n");
        break;
      case CMARK_NODE_SOFTBREAK:
        if (options_.hardWraps) tag("br");
        out_.text("\n");
        break;
      case CMARK_NODE_CODE:
        codeSpan(n);
        break;
      case CMARK_NODE_HTML_INLINE:
        out_.rawHtml(literalOf(n));
        break;
      case CMARK_NODE_EMPH:
        entering ? inlineTag("em") : out_.endTag("em");
        break;
      case CMARK_NODE_STRONG:
        entering ? inlineTag("strong") : out_.endTag("strong");
        break;
      case CMARK_NODE_LINK:
        link(n, entering);
        break;
      case CMARK_NODE_IMAGE:
        image(n, entering);
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        noteReference(n, entering);
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        noteDefinition(entering);
        break;
      default:
        extension(n, entering);
        break;
    }
  }

  // A formula is a code node too (math_syntax.h).
  void codeSpan(cmark_node* n) {
    if (isFormulaNode(n)) {
      extension(n, true);
      return;
    }
    tag("code");
    out_.text(literalOf(n));
    out_.endTag("code");
  }

  void plainText(cmark_node* n, bool entering) {
    if (!entering) return;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        if (!isFormulaNode(n)) alt_ += literalOf(n);
        break;
      case CMARK_NODE_LINEBREAK:
      case CMARK_NODE_SOFTBREAK:
        alt_ += ' ';
        break;
      default:
        break;
    }
  }

  // A block quote whose first line is only an alert marker ("[!NOTE]") is
  // the matching callout box, drawn by the callout container's own code so
  // that the two always look alike; the rest of the quote is its body.
  void blockQuote(cmark_node* n, bool entering) {
    if (!entering) {
      if (auto box = containers_.find(n); box != containers_.end()) {
        cr();
        out_.markup(box->second.closing);
        out_.text("\n");
        if (box->second.inheritInlineColors) --inheritingColors_;
        return;
      }
      auto alert = alertClosings_.find(n);
      if (alert == alertClosings_.end()) {
        out_.endTag("blockquote");
        out_.text("\n");
        return;
      }
      cr();
      out_.markup(alert->second);
      out_.text("\n");
      return;
    }
    cr();
    if (container(n)) return;
    std::vector<cmark_node*> markerNodes;
    const AlertKind* kind = alertMarker(n, markerNodes);
    if (kind == nullptr) {
      tag("blockquote");
      out_.text("\n");
      return;
    }
    skipped_.insert(markerNodes.begin(), markerNodes.end());
    CalloutFrame frame = calloutFrame(options_.containers, kind->callout, kind->title);
    out_.markup(frame.opening);
    out_.text("\n");
    alertClosings_.emplace(n, std::move(frame.closing));
  }

  // A block quote that the container stage marked (containers.h) is drawn
  // in its frame: the marker comment is left out and the rest of the quote
  // is the container's content.
  bool container(cmark_node* n) {
    cmark_node* marker = cmark_node_first_child(n);
    if (marker == nullptr || cmark_node_get_type(marker) != CMARK_NODE_HTML_BLOCK) return false;
    std::optional<ContainerFrame> frame = containerFrame(options_.containers, literalOf(marker));
    if (!frame) return false;
    skipped_.insert(marker);
    out_.markup(frame->opening);
    out_.text("\n");
    if (frame->inheritInlineColors) ++inheritingColors_;
    containers_.emplace(n, std::move(*frame));
    return true;
  }

  // The container directly around `paragraph`, its frame, and what the
  // paragraph is in it.
  struct ContainerPlace {
    const ContainerFrame* frame = nullptr;
    bool title = false;   // the title of a highlight or summary
    bool first = false;   // the first paragraph of the content
    bool last = false;    // the content's last block
    bool quoted = false;  // the content begins and ends with paragraphs
  };

  ContainerPlace containerPlace(cmark_node* paragraph) {
    ContainerPlace place;
    auto box = containers_.find(cmark_node_parent(paragraph));
    if (box == containers_.end()) return place;
    place.frame = &box->second;
    cmark_node* marker = cmark_node_first_child(box->first);
    cmark_node* firstContent = cmark_node_next(marker);
    const bool titled = !place.frame->titleOpening.empty() && firstContent != nullptr &&
                        cmark_node_get_type(firstContent) == CMARK_NODE_PARAGRAPH;
    if (titled) {
      if (paragraph == firstContent) {
        place.title = true;
        return place;
      }
      // The body follows the title at a distance.
      place.last = paragraph == cmark_node_last_child(box->first);
      return place;
    }
    cmark_node* lastContent = cmark_node_last_child(box->first);
    place.first = paragraph == firstContent;
    place.last = paragraph == lastContent;
    place.quoted = firstContent != nullptr &&
                   cmark_node_get_type(firstContent) == CMARK_NODE_PARAGRAPH &&
                   cmark_node_get_type(lastContent) == CMARK_NODE_PARAGRAPH;
    return place;
  }

  // Bold, emphasis, struck and linked text, which take the box's own text
  // colour inside some containers.
  void inlineTag(std::string_view name) {
    out_.beginTag(name);
    if (inheritingColors_ > 0) out_.attribute("style", "color: inherit");
    out_.endStartTag();
  }

  void list(cmark_node* n, bool entering) {
    bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
    if (!entering) {
      out_.endTag(ordered ? "ol" : "ul");
      out_.text("\n");
      return;
    }
    cr();
    int start = cmark_node_get_list_start(n);
    out_.beginTag(ordered ? "ol" : "ul");
    if (ordered && start != 1) out_.attribute("start", std::to_string(start));
    out_.endStartTag();
    out_.text("\n");
  }

  void item(cmark_node* n, bool entering) {
    if (!entering) {
      out_.endTag("li");
      out_.text("\n");
      return;
    }
    cr();
    tag("li");
    if (typeString(n) == "tasklist") {
      out_.beginTag("input");
      out_.attribute("type", "checkbox");
      if (cmark_gfm_extensions_get_tasklist_item_checked(n)) out_.attribute("checked", "");
      out_.attribute("disabled", "");
      out_.endStartTag();
      out_.text(" ");
    }
  }

  void paragraph(cmark_node* n, bool entering) {
    // Paragraphs directly inside the items of a tight list are not wrapped.
    cmark_node* parent = cmark_node_parent(n);
    cmark_node* grandparent = parent == nullptr ? nullptr : cmark_node_parent(parent);
    if (grandparent != nullptr && cmark_node_get_type(grandparent) == CMARK_NODE_LIST &&
        cmark_node_get_list_tight(grandparent)) {
      return;
    }
    if (const ContainerPlace place = containerPlace(n); place.frame != nullptr) {
      containerParagraph(place, entering);
      return;
    }
    if (entering) {
      cr();
      out_.beginTag("p");
      // A callout box is light on every theme and sets its own dark text; a
      // paragraph of an alert takes that colour rather than the theme's
      // paragraph colour, which is light on a dark page.
      if (parent != nullptr && alertClosings_.contains(parent)) {
        out_.attribute("style", "color: inherit");
      }
      out_.endStartTag();
    } else {
      out_.endTag("p");
      out_.text("\n");
    }
  }

  void containerParagraph(const ContainerPlace& place, bool entering) {
    const ContainerFrame& frame = *place.frame;
    if (place.title) {
      if (entering) {
        cr();
        out_.markup(frame.titleOpening);
      } else {
        out_.markup(frame.titleClosing);
        out_.text("\n");
      }
      return;
    }
    const bool marks = frame.quoteMarks && place.quoted;
    if (entering) {
      cr();
      out_.beginTag("p");
      out_.attribute("style", place.first ? frame.firstParagraph : frame.paragraph);
      out_.endStartTag();
      if (marks && place.first) out_.text("\u201C");
    } else {
      if (marks && place.last) out_.text("\u201D");
      out_.endTag("p");
      out_.text("\n");
    }
  }

  void codeBlock(cmark_node* n) {
    cr();
    if (!isFenced(n)) {
      // Written like a fenced block's code so that the editor keeps its
      // indentation and line ends.
      tag("pre");
      tag("code");
      writeCodeText(out_, literalOf(n));
      out_.endTag("code");
      out_.endTag("pre");
      out_.text("\n");
      return;
    }
    const char* info = cmark_node_get_fence_info(n);
    const FenceInfo fence = parseFenceInfo(view(info));
    const std::string_view language = fence.language;
    if (options_.formulas && language == "math") {
      formula("section", true, cmark_node_get_start_line(n), literalOf(n));
      out_.text("\n");
      return;
    }
    DiagramSource diagram;
    if (options_.diagrams && language == "mermaid") {
      diagram = {literalOf(n), cmark_node_get_start_line(n)};
    }
    writeFencedCodeBlock(out_, view(info), literalOf(n), highlighter_, diagram);
    out_.fenceEnded();
  }

  // A formula's placeholder, drawn later by the formula stage.
  void formula(std::string_view tag, bool display, int line, std::string_view tex) {
    out_.beginTag(tag);
    out_.attribute("data-formula", display ? "display" : "inline");
    out_.attribute("data-formula-line", std::to_string(line));
    out_.endStartTag();
    out_.text(tex);
    out_.endTag(tag);
  }

  void link(cmark_node* n, bool entering) {
    if (!entering) {
      out_.endTag("a");
      return;
    }
    out_.beginTag("a");
    out_.urlAttribute("href", view(cmark_node_get_url(n)));
    std::string_view title = view(cmark_node_get_title(n));
    if (!title.empty()) out_.attribute("title", title);
    if (inheritingColors_ > 0) out_.attribute("style", "color: inherit");
    out_.endStartTag();
  }

  void image(cmark_node* n, bool entering) {
    if (entering) {
      out_.beginTag("img");
      out_.urlAttribute("src", view(cmark_node_get_url(n)));
      alt_.clear();
      plain_ = n;
      return;
    }
    out_.attribute("alt", alt_);
    std::string_view title = view(cmark_node_get_title(n));
    if (!title.empty()) out_.attribute("title", title);
    out_.endStartTag();
  }

  // The parser has already numbered the notes: a reference's literal is its
  // note's number, and the definitions follow the article in that order,
  // those never referenced left out. The reference stage
  // (convert/footnotes.h) renumbers them together with the links and moves
  // the definitions into its reference block. The data attributes only
  // carry the pairing to that stage, which replaces them: an article gets no
  // anchors or ids, which the WeChat editor would drop.
  void noteReference(cmark_node* n, bool entering) {
    if (!entering) return;
    std::string_view number = literalOf(n);
    out_.beginTag("sup");
    out_.attribute("data-note-ref", number);
    out_.endStartTag();
    out_.text("[");
    out_.text(number);
    out_.text("]");
    out_.endTag("sup");
  }

  void noteDefinition(bool entering) {
    cr();
    if (entering) {
      out_.beginTag("section");
      out_.attribute("data-note-def", std::to_string(++notesDefined_));
      out_.endStartTag();
    } else {
      out_.endTag("section");
    }
    out_.text("\n");
  }

  // Table, strikethrough and task list nodes are registered by the extensions
  // at run time, so they are told apart by their type names.
  void extension(cmark_node* n, bool entering) {
    bool display = false;
    if (isFormulaNode(n, &display)) {
      if (entering) formula("span", display, formulaLine(n), formulaSource(n));
      return;
    }
    std::string_view type = typeString(n);
    if (type == "strikethrough") {
      entering ? inlineTag("del") : out_.endTag("del");
    } else if (type == "table") {
      table(n, entering);
    } else if (type == "table_row" || type == "table_header") {
      row(n, entering);
    } else if (type == "table_cell") {
      cell(n, entering);
    }
  }

  void table(cmark_node* n, bool entering) {
    if (entering) {
      cr();
      tag("table");
      inBody_ = false;
      uint16_t columns = cmark_gfm_extensions_get_table_columns(n);
      const uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
      alignments_.assign(align == nullptr ? nullptr : align,
                         align == nullptr ? nullptr : align + columns);
      return;
    }
    if (inBody_) {
      cr();
      out_.endTag("tbody");
      cr();
    }
    inBody_ = false;
    cr();
    out_.endTag("table");
    cr();
  }

  void row(cmark_node* n, bool entering) {
    bool header = cmark_gfm_extensions_get_table_row_is_header(n) != 0;
    if (entering) {
      cr();
      if (header) {
        inHeader_ = true;
        tag("thead");
        cr();
      } else if (!inBody_) {
        tag("tbody");
        cr();
        inBody_ = true;
      }
      tag("tr");
      column_ = 0;
      return;
    }
    cr();
    out_.endTag("tr");
    if (header) {
      cr();
      out_.endTag("thead");
      inHeader_ = false;
    }
  }

  void cell(cmark_node*, bool entering) {
    if (!entering) {
      out_.endTag(inHeader_ ? "th" : "td");
      return;
    }
    cr();
    out_.beginTag(inHeader_ ? "th" : "td");
    char align = column_ < alignments_.size() ? static_cast<char>(alignments_[column_]) : 0;
    ++column_;
    switch (align) {
      case 'l':
        out_.attribute("style", "text-align:left");
        break;
      case 'c':
        out_.attribute("style", "text-align:center");
        break;
      case 'r':
        out_.attribute("style", "text-align:right");
        break;
      default:
        break;
    }
    out_.endStartTag();
  }

  const WriterOptions& options_;
  Highlighter& highlighter_;
  MarkupSink& out_;
  cmark_node* plain_ = nullptr;
  std::string alt_;  // the alt text of the image being written
  // Tables do not nest, so one set of table state suffices.
  std::vector<uint8_t> alignments_;
  size_t column_ = 0;
  bool inHeader_ = false;
  bool inBody_ = false;
  int notesDefined_ = 0;
  // Alert block quotes, with the closing of their callout box, and the
  // marker nodes that are left out.
  std::map<cmark_node*, std::string> alertClosings_;
  // Container block quotes with their frames, and how many of the open ones
  // hand their text colour to bold, emphasis and links.
  std::map<cmark_node*, ContainerFrame> containers_;
  int inheritingColors_ = 0;
  std::set<cmark_node*> skipped_;
};

}  // namespace

void HtmlTextSink::doBeginTag(std::string_view name) {
  out_ += '<';
  out_ += name;
}

void HtmlTextSink::doAttribute(std::string_view key, std::string_view value) {
  out_ += ' ';
  out_ += key;
  out_ += "=\"";
  escapeHtml(out_, value);
  out_ += '"';
}

void HtmlTextSink::doUrlAttribute(std::string_view key, std::string_view url) {
  out_ += ' ';
  out_ += key;
  out_ += "=\"";
  escapeHref(out_, url);
  out_ += '"';
}

void HtmlTextSink::doEndTag(std::string_view name) {
  out_ += "</";
  out_ += name;
  out_ += '>';
}

void HtmlTextSink::doText(std::string_view chars) { escapeHtml(out_, chars); }

void writeMarkup(cmark_node* root, const WriterOptions& options, Highlighter& highlighter,
                 MarkupSink& out) {
  Writer(options, highlighter, out).run(root);
}

std::string writeHTML(cmark_node* root, const WriterOptions& options, Highlighter& highlighter) {
  HtmlTextSink out;
  writeMarkup(root, options, highlighter, out);
  return out.take();
}

}  // namespace quillo::markdown
