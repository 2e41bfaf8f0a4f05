// Image captions: an image standing alone in its paragraph gets its title,
// or else its alt text, as a small centred line under it.
#pragma once

#include <span>
#include <string_view>

#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

// Whether an alt text says nothing to a reader: empty, or only a file name
// ("IMG_0042.png", "banner.jpg").
bool isFileNameOnly(std::string_view alt);

// For every `img` that is the only content of a `p` (blanks aside) or stands
// at the top level: the caption text is its `title`, else its `alt` unless
// that is a file name only; when there is one, a `section` holding it comes
// right after the paragraph (or the image), centred in the theme's
// `text_light` colour. Images inside text get none.
// Formulas and diagrams drawn as pictures (`pictures`) get none.
void addImageCaptions(html::FragmentDoc& doc, const theme::Theme& theme,
                      std::span<html::Node* const> pictures = {});

// Whether `n` is a caption addImageCaptions put after an image: a `section`
// right after the image (or its paragraph) holding its caption text alone.
bool isImageCaption(const html::Node* n);

}  // namespace quillo::convert
