// Style variation: nudges bottom margins and two font sizes by a few pixels
// at random, so that two conversions of one article do not carry
// byte-identical styles. Only `style` attribute values change, never text.
#pragma once

#include <random>

#include "html/fragment.h"

namespace quillo::convert {

// The process-wide generator, seeded unpredictably on first use.
std::mt19937_64& processRandom();

// Varies every `style` value with draws from `rng`, in this order: the 17px
// change (0 or -1), then one draw per "margin: 0 0 Npx 0" (N-3 to N+3), then
// one draw per "font-size: 22px" (21 to 23), each in document order. Every
// 17px size gets the same value.
void randomizeStyles(html::FragmentDoc& doc, std::mt19937_64& rng);

}  // namespace quillo::convert
