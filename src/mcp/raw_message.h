// What a message's text tells before, or without, being parsed: a lone
// surrogate escape mended, and the id of a message that cannot be parsed
// or was too long to hold, so that its refusal still reaches the caller.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::mcp {

// `text` with every \u escape of a lone UTF-16 surrogate (a high one not
// followed by a low one, or a low one on its own) turned into \ufffd;
// `mended` counts them. JavaScript leaves such halves when it cuts a string
// in the middle of an emoji, and JSON parsers refuse them.
std::string mendLoneSurrogates(std::string_view text, size_t& mended);

// The "id" member of the top-level object that `text` begins, when it is a
// string or an integer and comes before whatever makes the text invalid
// or ends it short.
std::optional<nlohmann::json> readableID(std::string_view text);

}  // namespace quillo::mcp
