#include "markdown/html_writer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/code_block.h"
#include "markdown/containers.h"
#include "markdown/escape.h"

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
  Writer(const WriterOptions& options, Highlighter& highlighter)
      : options_(options), highlighter_(highlighter) {}

  std::string run(cmark_node* root) {
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      node(cmark_iter_get_node(iter), event == CMARK_EVENT_ENTER);
    }
    cmark_iter_free(iter);
    return std::move(out_);
  }

 private:
  // Starts a block on a fresh line. A fenced block ends with "</pre>" and
  // nothing after it, so the next block follows directly.
  void cr() {
    if (!out_.empty() && out_.back() != '\n' && out_.size() != fenceEnd_) out_ += '\n';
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
      case CMARK_NODE_HEADING:
        if (entering) {
          cr();
          out_ += "<h";
          out_ += static_cast<char>('0' + cmark_node_get_heading_level(n));
          out_ += '>';
        } else {
          out_ += "</h";
          out_ += static_cast<char>('0' + cmark_node_get_heading_level(n));
          out_ += ">\n";
        }
        break;
      case CMARK_NODE_CODE_BLOCK:
        codeBlock(n);
        break;
      case CMARK_NODE_HTML_BLOCK:
        cr();
        out_ += literalOf(n);
        cr();
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        out_ += "<hr>\n";
        break;
      case CMARK_NODE_PARAGRAPH:
        paragraph(n, entering);
        break;
      case CMARK_NODE_TEXT:
        escapeHtml(out_, literalOf(n));
        break;
      case CMARK_NODE_LINEBREAK:
        out_ += "<br>\n";
        break;
      case CMARK_NODE_SOFTBREAK:
        out_ += options_.hardWraps ? "<br>\n" : "\n";
        break;
      case CMARK_NODE_CODE:
        out_ += "<code>";
        escapeHtml(out_, literalOf(n));
        out_ += "</code>";
        break;
      case CMARK_NODE_HTML_INLINE:
        out_ += literalOf(n);
        break;
      case CMARK_NODE_EMPH:
        out_ += entering ? "<em>" : "</em>";
        break;
      case CMARK_NODE_STRONG:
        out_ += entering ? "<strong>" : "</strong>";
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

  void plainText(cmark_node* n, bool entering) {
    if (!entering) return;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        escapeHtml(out_, literalOf(n));
        break;
      case CMARK_NODE_LINEBREAK:
      case CMARK_NODE_SOFTBREAK:
        out_ += ' ';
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
      auto alert = alertClosings_.find(n);
      if (alert == alertClosings_.end()) {
        out_ += "</blockquote>\n";
        return;
      }
      cr();
      out_ += alert->second;
      out_ += '\n';
      return;
    }
    cr();
    std::vector<cmark_node*> markerNodes;
    const AlertKind* kind = alertMarker(n, markerNodes);
    if (kind == nullptr) {
      out_ += "<blockquote>\n";
      return;
    }
    skipped_.insert(markerNodes.begin(), markerNodes.end());
    CalloutFrame frame = calloutFrame(kind->callout, kind->title);
    out_ += frame.opening;
    out_ += '\n';
    alertClosings_.emplace(n, std::move(frame.closing));
  }

  void list(cmark_node* n, bool entering) {
    bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
    if (!entering) {
      out_ += ordered ? "</ol>\n" : "</ul>\n";
      return;
    }
    cr();
    int start = cmark_node_get_list_start(n);
    if (!ordered) {
      out_ += "<ul>\n";
    } else if (start == 1) {
      out_ += "<ol>\n";
    } else {
      out_ += "<ol start=\"" + std::to_string(start) + "\">\n";
    }
  }

  void item(cmark_node* n, bool entering) {
    if (!entering) {
      out_ += "</li>\n";
      return;
    }
    cr();
    out_ += "<li>";
    if (typeString(n) == "tasklist") {
      out_ += cmark_gfm_extensions_get_tasklist_item_checked(n)
                  ? "<input type=\"checkbox\" checked=\"\" disabled=\"\"> "
                  : "<input type=\"checkbox\" disabled=\"\"> ";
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
    if (entering) {
      cr();
      // A callout box is light on every theme and sets its own dark text; a
      // paragraph of an alert takes that colour rather than the theme's
      // paragraph colour, which is light on a dark page.
      out_ += parent != nullptr && alertClosings_.contains(parent) ? "<p style=\"color: inherit\">"
                                                                   : "<p>";
    } else {
      out_ += "</p>\n";
    }
  }

  void codeBlock(cmark_node* n) {
    cr();
    if (!isFenced(n)) {
      // Written like a fenced block's code so that the editor keeps its
      // indentation and line ends.
      out_ += "<pre><code>";
      writeCodeText(out_, literalOf(n));
      out_ += "</code></pre>\n";
      return;
    }
    const char* info = cmark_node_get_fence_info(n);
    writeFencedCodeBlock(out_, info == nullptr ? "" : info, literalOf(n), highlighter_);
    fenceEnd_ = out_.size();
  }

  void link(cmark_node* n, bool entering) {
    if (!entering) {
      out_ += "</a>";
      return;
    }
    out_ += "<a href=\"";
    escapeHref(out_, view(cmark_node_get_url(n)));
    out_ += '"';
    std::string_view title = view(cmark_node_get_title(n));
    if (!title.empty()) {
      out_ += " title=\"";
      escapeHtml(out_, title);
      out_ += '"';
    }
    out_ += '>';
  }

  void image(cmark_node* n, bool entering) {
    if (entering) {
      out_ += "<img src=\"";
      escapeHref(out_, view(cmark_node_get_url(n)));
      out_ += "\" alt=\"";
      plain_ = n;
      return;
    }
    out_ += '"';
    std::string_view title = view(cmark_node_get_title(n));
    if (!title.empty()) {
      out_ += " title=\"";
      escapeHtml(out_, title);
      out_ += '"';
    }
    out_ += '>';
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
    std::string number(literalOf(n));
    out_ += "<sup data-note-ref=\"";
    escapeHtml(out_, number);
    out_ += "\">[";
    escapeHtml(out_, number);
    out_ += "]</sup>";
  }

  void noteDefinition(bool entering) {
    cr();
    if (entering) {
      out_ += "<section data-note-def=\"" + std::to_string(++notesDefined_) + "\">\n";
    } else {
      out_ += "</section>\n";
    }
  }

  // Table, strikethrough and task list nodes are registered by the extensions
  // at run time, so they are told apart by their type names.
  void extension(cmark_node* n, bool entering) {
    std::string_view type = typeString(n);
    if (type == "strikethrough") {
      out_ += entering ? "<del>" : "</del>";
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
      out_ += "<table>";
      inBody_ = false;
      uint16_t columns = cmark_gfm_extensions_get_table_columns(n);
      const uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
      alignments_.assign(align == nullptr ? nullptr : align,
                         align == nullptr ? nullptr : align + columns);
      return;
    }
    if (inBody_) {
      cr();
      out_ += "</tbody>";
      cr();
    }
    inBody_ = false;
    cr();
    out_ += "</table>";
    cr();
  }

  void row(cmark_node* n, bool entering) {
    bool header = cmark_gfm_extensions_get_table_row_is_header(n) != 0;
    if (entering) {
      cr();
      if (header) {
        inHeader_ = true;
        out_ += "<thead>";
        cr();
      } else if (!inBody_) {
        out_ += "<tbody>";
        cr();
        inBody_ = true;
      }
      out_ += "<tr>";
      column_ = 0;
      return;
    }
    cr();
    out_ += "</tr>";
    if (header) {
      cr();
      out_ += "</thead>";
      inHeader_ = false;
    }
  }

  void cell(cmark_node*, bool entering) {
    if (!entering) {
      out_ += inHeader_ ? "</th>" : "</td>";
      return;
    }
    cr();
    out_ += inHeader_ ? "<th" : "<td";
    char align = column_ < alignments_.size() ? static_cast<char>(alignments_[column_]) : 0;
    ++column_;
    switch (align) {
      case 'l':
        out_ += " style=\"text-align:left\"";
        break;
      case 'c':
        out_ += " style=\"text-align:center\"";
        break;
      case 'r':
        out_ += " style=\"text-align:right\"";
        break;
      default:
        break;
    }
    out_ += '>';
  }

  const WriterOptions& options_;
  Highlighter& highlighter_;
  std::string out_;
  size_t fenceEnd_ = std::string::npos;
  cmark_node* plain_ = nullptr;
  // Tables do not nest, so one set of table state suffices.
  std::vector<uint8_t> alignments_;
  size_t column_ = 0;
  bool inHeader_ = false;
  bool inBody_ = false;
  int notesDefined_ = 0;
  // Alert block quotes, with the closing of their callout box, and the
  // marker nodes that are left out.
  std::map<cmark_node*, std::string> alertClosings_;
  std::set<cmark_node*> skipped_;
};

}  // namespace

std::string writeHTML(cmark_node* root, const WriterOptions& options, Highlighter& highlighter) {
  return Writer(options, highlighter).run(root);
}

}  // namespace quillo::markdown
