// Line-based preparation of the Markdown source before it is rendered: the
// article title, the removal of level-one heading lines, and the spacing
// between CJK characters and ASCII letters or digits. These work on raw lines
// and know nothing of Markdown beyond a heading line and a fence line.
#pragma once

#include <string>
#include <string_view>

namespace quillo::markdown {

// The title from the first heading line ("# " after trimming), trimmed; empty
// when there is none. Code blocks are not consulted.
std::string extractTitle(std::string_view markdown);

// The text without any of its heading lines; other lines are kept exactly and
// joined with line feeds, so a dropped line leaves no empty line behind.
std::string stripH1(std::string_view markdown);

// Puts one space at every boundary between a CJK character and an ASCII
// letter or digit, outside ``` fenced blocks. Carriage returns stay in place.
std::string fixCJKSpacing(std::string_view markdown);

}  // namespace quillo::markdown
