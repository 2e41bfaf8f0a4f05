// HTML escaping exactly as the CommonMark reference renderer does it, so our
// writer's text matches the forms the CommonMark examples expect.
#pragma once

#include <string>
#include <string_view>

namespace quillo::markdown {

// Escapes & < > and " in text and attribute values.
void escapeHtml(std::string& out, std::string_view text);

// Percent-encodes what a URL in an href or src may not hold, and escapes & and '.
// The brackets of an IPv6 host ("http://[2001:db8::1]/") stay as they are.
void escapeHref(std::string& out, std::string_view url);

}  // namespace quillo::markdown
