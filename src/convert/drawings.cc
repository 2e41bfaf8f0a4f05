/*
 * Turns a setting's text into which kinds of drawings become pictures, matching it against four
 * fixed names in any ASCII case.
 */
#include "convert/drawings.h"

#include "base/ascii.h"

namespace quillo::convert {

std::optional<PictureKinds> parsePictureKinds(std::string_view text) {
  struct Name {
    std::string_view text;
    PictureKinds kinds;
  };
  static constexpr Name kNames[] = {{"none", PictureKinds::kNone},
                                    {"formulas", PictureKinds::kFormulas},
                                    {"diagrams", PictureKinds::kDiagrams},
                                    {"all", PictureKinds::kAll}};
  for (const Name& name : kNames) {
    if (base::equalsIgnoreAsciiCase(text, name.text)) return name.kinds;
  }
  // Text that matches none of the names gives no value rather than a default kind.
  return std::nullopt;
}

}  // namespace quillo::convert
