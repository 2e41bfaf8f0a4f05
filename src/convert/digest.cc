#include "convert/digest.h"

#include <re2/re2.h>

#include "base/utf8.h"
#include "html/fragment.h"

namespace quillo::convert {

std::string htmlToPlainText(std::string_view html) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return "";
  html::Node* root = html::fragmentRoot(*doc);
  return root == nullptr ? "" : html::textContent(root);
}

std::string generateDigest(std::string_view html, size_t maxBytes) {
  return digestOfPlainText(htmlToPlainText(html), maxBytes);
}

std::string digestOfPlainText(std::string text, size_t maxBytes) {
  // "\s" is ASCII white space only: ideographic spaces inside the text stay.
  static const RE2 kSpaceRun("\\s+");
  RE2::GlobalReplace(&text, kSpaceRun, " ");
  text = std::string(base::trimSpace(text));
  if (text.size() <= maxBytes) return text;

  size_t cut = maxBytes >= 3 ? maxBytes - 3 : 0;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "...";
}

}  // namespace quillo::convert
