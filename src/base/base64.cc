/*
 * Encodes and decodes standard padded base64 with OpenSSL's block functions, which work only on
 * whole four-character groups. The decoder checks the length and where padding sits, then trims
 * the zero bytes OpenSSL returns for padding.
 */
#include "base/base64.h"

#include <openssl/evp.h>

namespace quillo::base {

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus room for the NUL that
  // EVP_EncodeBlock writes: 5 bytes give 2 groups, 8 characters and 9 allocated.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Padding ends the text: at most two '=', nothing after them.
  if (size_t pad = text.find('='); pad != std::string_view::npos && pad + 2 < text.size()) {
    return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts padding as zero bytes.
  size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // For "QQ==" the decoder reports 3 bytes, and subtracting 2 leaves the single real byte.
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace quillo::base
