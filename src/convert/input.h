// What a conversion is given and what it gives back.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "convert/drawings.h"

namespace quillo::convert {

// Stage switches, all off unless set.
struct ConvertOptions {
  bool DarkMode = false;         // add dark-mode colour attributes
  bool Footnotes = false;        // turn links into numbered references
  bool Containers = false;       // expand ::: container blocks
  bool AntiFingerprint = false;  // vary styles even when the theme does not ask for it
  bool Captions = false;         // an image's title or alt text as a caption under it
  bool LineNumbers = false;      // number the lines of highlighted code blocks
  // A window bar (three dots, the language) above code blocks; unset: the
  // theme's code_window decides.
  std::optional<bool> CodeWindow;
  std::string CodeTheme;  // a code palette for this run; empty: the theme's
  bool Formulas = false;  // TeX between dollar signs and ```math fences drawn as SVG
  bool Diagrams = false;  // ```mermaid fences drawn as SVG
  // Drawings made PNG pictures instead, for accounts that filter inline SVG.
  PictureKinds Pictures = PictureKinds::kNone;
  // The AI-assistance footer even when the theme does not ask for it.
  bool AIGCFooter = false;
};

struct ConvertInput {
  std::string Markdown;   // the whole article, UTF-8
  std::string ThemeName;  // the callers fill in the configured default
  ConvertOptions Options;
  int FirstLine = 1;  // the line of the file `Markdown` starts on, after any front matter
  // Requested when the caller gives up (an MCP client cancelling its call):
  // a formula being drawn stops and the conversion fails.
  std::stop_token Stop = {};
};

// Serialised with the keys html, title, digest, images, theme, warnings.
struct ConvertResult {
  std::string HTML;
  std::string Title;                // from the first level-one heading; empty when none
  std::string Digest;               // at most 120 bytes
  std::vector<std::string> Images;  // image sources in document order
  std::string ThemeName;            // the loaded theme's own name
  std::vector<std::string> Warnings;
};

}  // namespace quillo::convert
