// Preparation of the Markdown source before it is rendered: the input's own
// clean-up (byte-order mark, control characters), the article title and the
// removal of the heading line that gave it. A heading line is a raw line
// test, but lines that the Markdown parser puts inside a code block never
// count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::markdown {

// `markdown` without a UTF-8 byte-order mark at its very start.
std::string_view dropByteOrderMark(std::string_view markdown);

// Control characters other than tab, line feed and carriage return have no
// place in an article, and the later stages would show them as U+FFFD. A
// vertical tab or form feed (a manual line or page break pasted from an office
// suite) becomes a line feed; NUL becomes U+FFFD, so that a damaged file
// shows where it was damaged ("T\0itle" must not read as "Title"); every
// other C0 control, DEL and every C1 control (U+0080 to U+009F) is dropped.
// Invalid UTF-8 is left as it is.
std::string replaceControlCharacters(std::string_view markdown);

// The title from the first heading line ("# " after trimming) that is not
// inside a code block: the heading's plain text (inline Markdown and HTML
// reduced to their text, entities decoded, images left out), trimmed. Empty
// when there is none.
std::string extractTitle(std::string_view markdown);

// The index (from 0) of the line extractTitle reads, if any.
std::optional<size_t> titleLineIndex(std::string_view markdown);

// The text without the heading line that extractTitle takes the title from
// (code block lines are never heading lines). Later level-one headings are
// the article's own sections and stay. The other lines are kept exactly and
// joined with line feeds, so the dropped line leaves no empty line behind.
std::string stripH1(std::string_view markdown);

}  // namespace quillo::markdown
