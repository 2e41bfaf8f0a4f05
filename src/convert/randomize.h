// Style variation: nudges bottom margins and two font sizes by a few pixels
// at random, so that two conversions of one article do not carry
// byte-identical styles. Works on the HTML text, element content included.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace quillo::convert {

// The process-wide generator, seeded unpredictably on first use.
std::mt19937_64& processRandom();

// Varies the text with draws from the process-wide generator.
std::string randomizeCSS(std::string_view html);

// The same with draws from `rng`, in this order: the 17px change (0 or -1),
// then one draw per "margin: 0 0 Npx 0" match (N-3 to N+3), then one draw per
// "font-size: 22px" match (21 to 23). Every 17px size gets the same value.
std::string randomizeCSS(std::string_view html, std::mt19937_64& rng);

}  // namespace quillo::convert
