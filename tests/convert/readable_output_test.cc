// What a reader of the built-in themes sees: code tokens readable on their
// block, the theme's page around the article, readable table heads, tables
// that scroll on their own. The browser check looks at the same in Chromium;
// these pin it down without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/code_colors.h"
#include "convert/converter.h"
#include "html/fragment.h"
#include "html/selector.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each test that loops over themes loads every one of these by name through ThemeManager.
const std::vector<std::string> kBuiltinThemes = {"default", "midnight", "minimal", "newspaper",
                                                 "tech-modern"};

// Code in the languages articles use most, with every common kind of token.
constexpr const char* kCode = R"(```cpp
#include <sstream>
// comment
int main() { const char* s = "text"; return 0x1F + 'c'; }
```

```python
@decorator
def f(x: int) -> str:
    """doc"""
    return f"{x!r}" if x else None  # note
```

```bash
export PATH="$HOME/bin:$PATH"; echo ${#arr[@]} | grep -E '^[0-9]+$' > /dev/null
```

```json
{"key": [1, 2.5, true, null, "v"]}
```

```yaml
key: value # c
list: [1, "two", yes]
```

```javascript
const re = /a+b/g; let t = `x ${y}`; class A extends B {}
```

```diff
- removed
+ added
```
)";

// Gives the value of the first declaration named `name` in a style, or empty when there is none.
// Declarations split at ';', the key is trimmed of spaces at both ends, and the value only at its
// start. For "color: red; background-color: #abc", "color" gives "red", but "background" gives
// nothing, since the whole key must match.
std::string declaration(std::string_view style, std::string_view name) {
  size_t pos = 0;
  // The `<=` lets the part after the last ';' be read too; an empty style is read as one empty
  // part.
  while (pos <= style.size()) {
    size_t end = style.find(';', pos);
    if (end == std::string_view::npos) end = style.size();
    std::string_view decl = style.substr(pos, end - pos);
    size_t colon = decl.find(':');
    if (colon != std::string_view::npos) {
      std::string_view key = decl.substr(0, colon);
      while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
      while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
      if (key == name) {
        std::string_view value = decl.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
      }
    }
    pos = end + 1;
  }
  return {};
}

// Parses converter output into a fragment tree, recording a test failure when the text is refused.
html::FragmentDoc parse(const std::string& text) {
  auto doc = html::newFragmentDoc(text);
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

TEST(ReadableOutputTest, EveryCodeTokenReachesTheMinimumContrastOnItsBlock) {
  auto converter = NewConverter({});
  theme::ThemeManager themes({});
  for (const std::string& name : kBuiltinThemes) {
    auto theme = themes.Load(name);
    ASSERT_TRUE(theme.has_value());
    // Dark-mode token colours are checked against the dark palette's code_bg, not against any
    // attribute on the block.
    const Rgb darkBlock = *parseColor(*theme::paletteText(*theme->Darkmode(), "code_bg"));
    for (bool dark : {false, true}) {
      ConvertInput input{kCode, name, {}};
      input.Options.DarkMode = dark;
      auto result = converter->Convert(input);
      ASSERT_TRUE(result.has_value());
      html::FragmentDoc doc = parse(result->HTML);
      int tokens = 0;
      for (html::Node* pre : html::find(doc, "pre")) {
        // In light mode, each token must read against the block's own inline background.
        auto block = backgroundOf(html::getAttr(pre, "style"));
        ASSERT_TRUE(block.has_value()) << name;
        // With `pre` as the bound, nextInSubtree visits every descendant in document order, nested
        // spans included, and stops at the end of the block.
        for (html::Node* n = html::nextInSubtree(pre, pre); n != nullptr;
             n = html::nextInSubtree(n, pre)) {
          if (!n->isElement("span")) continue;
          std::string color = declaration(html::getAttr(n, "style"), "color");
          // Spans with no colour of their own are not tokens and are not counted.
          if (color.empty()) continue;
          ++tokens;
          EXPECT_GE(contrastRatio(*parseColor(color), *block), kMinCodeContrast)
              << name << ": " << color << " on " << html::getAttr(pre, "style");
          if (dark) {
            std::string darkColor(html::getAttr(n, "data-darkmode-color"));
            EXPECT_GE(contrastRatio(*parseColor(darkColor), darkBlock), kMinCodeContrast)
                << name << " (dark mode): " << darkColor;
          }
        }
      }
      // More than 40 coloured tokens shows that highlighting ran on kCode; with none, the loop
      // above would check nothing.
      EXPECT_GT(tokens, 40) << name;
    }
  }
}

TEST(ReadableOutputTest, DarkBlocksUseTheDarkScheme) {
  // The string of "#include <sstream>" keeps the light scheme's colour on a
  // light block and takes the dark scheme's on a dark one.
  auto converter = NewConverter({});
  // The same one-line cpp block goes through a theme with light code blocks and one with dark code
  // blocks.
  auto light = converter->Convert({"```cpp\n#include <sstream>\n```\n", "minimal", {}});
  auto dark = converter->Convert({"```cpp\n#include <sstream>\n```\n", "default", {}});
  ASSERT_TRUE(light.has_value() && dark.has_value());
  // &lt;sstream&gt; is how the serialised HTML writes the text of the string token.
  EXPECT_THAT(light->HTML, HasSubstr("color:#032f62\">&lt;sstream&gt;"));
  EXPECT_THAT(dark->HTML, Not(HasSubstr("#032f62")));
}

TEST(ReadableOutputTest, ColoursAreReadFromStylesAsWritten) {
  struct Case {
    std::string style;
    bool found;
    double r, g, b;
  };
  // backgroundOf reads `background` or `background-color` in #rrggbb, #rgb or rgb() form; #rgb
  // doubles each digit, so #abc gives 170, 187, 204. A gradient, a malformed hex value or a style
  // with only `color` give nothing.
  const std::vector<Case> cases = {
      {"background: #1e293b; color: #fff", true, 0x1e, 0x29, 0x3b},
      {"color: red; background-color: #abc", true, 0xaa, 0xbb, 0xcc},
      {"background: rgb(1, 2, 3)", true, 1, 2, 3},
      {"background: linear-gradient(90deg, red, blue)", false, 0, 0, 0},
      {"background: #12", false, 0, 0, 0},
      {"color: #000", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto got = backgroundOf(c.style);
    ASSERT_EQ(got.has_value(), c.found) << c.style;
    if (!got) continue;
    EXPECT_EQ(got->r, c.r) << c.style;
    EXPECT_EQ(got->g, c.g) << c.style;
    EXPECT_EQ(got->b, c.b) << c.style;
  }
  // Black on white is (1 + 0.05) / (0 + 0.05) = 21, the WCAG maximum; #777777 on white is about
  // 4.48, just under the 4.5 the later tests demand.
  EXPECT_NEAR(contrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.01);
}

TEST(ReadableOutputTest, TheThemePageWrapsTheArticleWithoutChangingItsText) {
  struct Case {
    std::string theme;
    std::string background;
    std::string color;
    std::string darkBackground;
    std::string darkText;
  };
  const std::vector<Case> cases = {
      {"default", "background: #ffffff", "color: #333333", "#1e1e1e", "#c8c8c8"},
      {"midnight", "background: #0f172a", "color: #e2e8f0", "#0f172a", "#e2e8f0"},
      {"newspaper", "background: #f5f0e8", "color: #2c2416", "#1e1a14", "#ddd5c8"},
  };
  auto converter = NewConverter({});
  for (const Case& c : cases) {
    // The digest drops the title heading and the ** markers but keeps the text of the code block.
    ConvertInput input{"# Title\n\nSome **text** here.\n\n```\ncode\n```\n", c.theme, {}};
    auto result = converter->Convert(input);
    ASSERT_TRUE(result.has_value());
    EXPECT_THAT(result->HTML, StartsWith("<section style=\"")) << c.theme;
    EXPECT_THAT(result->HTML, EndsWith("</section>")) << c.theme;
    html::FragmentDoc doc = parse(result->HTML);
    const html::Node* page = html::fragmentRoot(doc)->firstChild();
    ASSERT_TRUE(page != nullptr && page->isElement("section"));
    // The page section must be the only top-level node, wrapping the whole article.
    EXPECT_EQ(page->nextSibling(), nullptr) << c.theme;
    std::string style(html::getAttr(page, "style"));
    EXPECT_THAT(style, HasSubstr(c.background)) << c.theme;
    EXPECT_THAT(style, HasSubstr(c.color)) << c.theme;
    EXPECT_THAT(style, HasSubstr("font-family:")) << c.theme;
    EXPECT_THAT(style, Not(HasSubstr("max-width"))) << c.theme;
    EXPECT_EQ(result->Digest, "Some text here. code") << c.theme;
    EXPECT_EQ(result->Title, "Title") << c.theme;

    input.Options.DarkMode = true;
    auto dark = converter->Convert(input);
    ASSERT_TRUE(dark.has_value());
    html::FragmentDoc darkDoc = parse(dark->HTML);
    const html::Node* darkPage = html::fragmentRoot(darkDoc)->firstChild();
    ASSERT_TRUE(darkPage != nullptr && darkPage->isElement("section"));
    // Dark mode leaves the light inline style as it is and adds the dark colours only as
    // data-darkmode attributes.
    EXPECT_EQ(html::getAttr(darkPage, "style"), style) << c.theme;
    EXPECT_EQ(html::getAttr(darkPage, "data-darkmode-bgcolor"), c.darkBackground) << c.theme;
    EXPECT_EQ(html::getAttr(darkPage, "data-darkmode-color"), c.darkText) << c.theme;
    EXPECT_EQ(dark->Digest, result->Digest) << c.theme;
  }
}

TEST(ReadableOutputTest, TableHeadTextIsReadableOnTheHeadCellsOwnBackground) {
  // A `tr` background covers whatever `thead` paints, so each head cell
  // brings its own background, and its text must read on every colour of it.
  auto converter = NewConverter({});
  for (const std::string& name : kBuiltinThemes) {
    auto result = converter->Convert({"| a | b |\n|---|---|\n| 1 | 2 |\n", name, {}});
    ASSERT_TRUE(result.has_value());
    html::FragmentDoc doc = parse(result->HTML);
    auto heads = html::find(doc, "th");
    ASSERT_EQ(heads.size(), 2u) << name;
    std::string style(html::getAttr(heads[0], "style"));
    auto text = parseColor(declaration(style, "color"));
    ASSERT_TRUE(text.has_value()) << name;
    // Only the `background` shorthand is read here; a head cell that sets only background-color
    // fails.
    std::string background = declaration(style, "background");
    ASSERT_FALSE(background.empty()) << name << ": " << style;
    // Every colour of the background, a gradient's stops included; a tint
    // such as rgba(0,0,0,0.03) lies over the white row.
    int colours = 0;
    // Each '#' starts a stop that is read as seven characters, so only #rrggbb stops pass; a
    // gradient such as linear-gradient(90deg, #aabbcc, #ddeeff) yields two stops.
    for (size_t pos = background.find('#'); pos != std::string::npos;
         pos = background.find('#', pos + 1)) {
      auto stop = parseColor(background.substr(pos, 7));
      ASSERT_TRUE(stop.has_value()) << background;
      ++colours;
      EXPECT_GE(contrastRatio(*text, *stop), 4.5) << name << ": " << style;
    }
    // With no hex stop, the background must be translucent black with an alpha below 0.1. 247 is
    // white under the 0.03 tint: 255 × (1 - 0.03) ≈ 247.
    if (colours == 0) {
      EXPECT_THAT(background, StartsWith("rgba(0,0,0,0.0")) << name;
      EXPECT_GE(contrastRatio(*text, {247, 247, 247}), 4.5) << name;
    }
  }
}

// Every kind of callout, both dialogue bubbles, the other containers and a
// link, whose reference lands in the block at the end.
constexpr const char* kContainers = R"(Intro with a [link](https://example.com/), `inline code`,
*emphasis*, **bold**, ~~struck~~ and a note[^1].

## Heading two

### Heading three

#### Heading four

![系统架构图](arch.png)

| 特性 | 说明 |
|---|---|
| a | 一 |
| b | 二 |
| c | 三 |

> A quote with **bold**.

> [!TIP]
> An alert.

```python
def f():
    return 1  # one
```

- item with `code`
- [x] done

[^1]: A note with *emphasis*.

:::callout tip
tip body with **bold**, *emphasis*, `code` and a [link](https://example.com/tip)
:::

:::callout warning
warning body
:::

:::callout info
info body
:::

:::callout danger
danger body
:::

:::callout note
note body
:::

:::dialogue
question with **bold** and `code`
> answer with **bold**, *emphasis*, ~~struck~~, `code` and a [link](https://example.com/a)
:::

:::timeline
2024 entry with **bold** and `code`
2025 entry
:::

:::highlight
Title
highlight body
:::

:::summary
summary body with **bold**

- a list in a box
:::

:::quote
quoted with **bold**
:::
)";

// The value of the nearest `attribute` of `n` or its ancestors that `read`
// accepts, or nothing.
template <class Read>
auto nearest(const html::Node* n, std::string_view attribute, Read read)
    -> decltype(read(std::string_view())) {
  // Walks from `n` up through its parents, skipping non-elements such as `n` itself when it is
  // text. Returns the first value `read` accepts, with whatever optional type `read` gives.
  for (; n != nullptr; n = n->parent()) {
    if (!n->isElement()) continue;
    if (auto value = read(html::getAttr(n, attribute))) return value;
  }
  return std::nullopt;
}

// Reads the keyword white as well as whatever parseColor reads.
std::optional<Rgb> colorNamed(std::string_view text) {
  if (text == "white") return Rgb{255, 255, 255};
  return parseColor(text);
}

TEST(ReadableOutputTest, ContainerAndReferenceTextIsReadableOnItsBackground) {
  // Each piece of text in the colour it inherits, on the background it
  // stands on: the reader's white page where nothing in the article paints
  // one. In dark mode the same with the dark attributes, over the dark
  // palette's page.
  auto converter = NewConverter({});
  theme::ThemeManager themes({});
  for (const std::string& name : kBuiltinThemes) {
    auto theme = themes.Load(name);
    ASSERT_TRUE(theme.has_value());
    // Where no ancestor carries a dark background, text stands on the page colour of the dark
    // palette.
    const Rgb darkPage = *parseColor(*theme::paletteText(*theme->Darkmode(), "background"));
    for (bool dark : {false, true}) {
      ConvertInput input{kContainers, name, {}};
      input.Options.DarkMode = dark;
      // With LineNumbers set, whatever the numbered code block adds is checked too.
      input.Options.LineNumbers = true;
      auto result = converter->Convert(input);
      ASSERT_TRUE(result.has_value());
      html::FragmentDoc doc = parse(result->HTML);
      html::Node* root = html::fragmentRoot(doc);
      int texts = 0;
      for (html::Node* n = root->firstChild(); n != nullptr; n = html::nextInSubtree(n, root)) {
        // Text made only of spaces and line feeds is layout, not reading text, and is skipped.
        if (!n->isText() || n->data.find_first_not_of(" \n") == std::string::npos) continue;
        ++texts;
        auto fg = nearest(n, "style", [](std::string_view style) {
          return colorNamed(declaration(style, "color"));
        });
        // backgroundOf gives nothing for a gradient, so such an element is passed over, and the
        // colour behind the text is taken from a further ancestor.
        auto bg = nearest(n, "style", [](std::string_view style) { return backgroundOf(style); });
        ASSERT_TRUE(fg.has_value()) << name << ": " << n->data;
        const Rgb page{255, 255, 255};
        EXPECT_GE(contrastRatio(*fg, bg.value_or(page)), 4.5)
            << name << ": \"" << n->data << "\" in " << html::getAttr(n->parent(), "style");
        if (!dark) continue;
        // In dark mode, colours come from the attributes alone; the light styles are not
        // consulted.
        auto darkFg = nearest(n, "data-darkmode-color", colorNamed);
        auto darkBg = nearest(n, "data-darkmode-bgcolor", colorNamed);
        ASSERT_TRUE(darkFg.has_value()) << name << " (dark mode): " << n->data;
        EXPECT_GE(contrastRatio(*darkFg, darkBg.value_or(darkPage)), 4.5)
            << name << " (dark mode): \"" << n->data << "\"";
      }
      // More than 20 pieces of text show that the walk reached the containers and the references.
      EXPECT_GT(texts, 20) << name;
    }
  }
}

TEST(ReadableOutputTest, EveryColouredElementCarriesBothDarkModeColours) {
  // WeChat keeps the light colours of an element without dark-mode
  // attributes: on the dark page, a light chip or dark text would stay.
  auto converter = NewConverter({});
  for (const std::string& name : kBuiltinThemes) {
    ConvertInput input{kContainers, name, {}};
    input.Options.DarkMode = true;
    input.Options.LineNumbers = true;
    auto result = converter->Convert(input);
    ASSERT_TRUE(result.has_value());
    html::FragmentDoc doc = parse(result->HTML);
    html::Node* root = html::fragmentRoot(doc);
    int coloured = 0;
    for (html::Node* n = root->firstChild(); n != nullptr; n = html::nextInSubtree(n, root)) {
      // SVG elements are left out of both the count and the check.
      if (!n->isElement() || n->ns == "svg") continue;
      std::string style(html::getAttr(n, "style"));
      // An element counts when its style sets a colour or a background that backgroundOf can read;
      // a background that is only a gradient does not count.
      if (declaration(style, "color").empty() && !backgroundOf(style)) continue;
      ++coloured;
      EXPECT_TRUE(html::hasAttr(n, "data-darkmode-color") &&
                  html::hasAttr(n, "data-darkmode-bgcolor"))
          << name << ": <" << n->data << " style=\"" << style << "\">";
    }
    // More than 40 coloured elements shows that the containers and the code were styled, so the
    // check is not vacuous.
    EXPECT_GT(coloured, 40) << name;
  }
}

TEST(ReadableOutputTest, WideTablesScrollInsideTheirOwnBox) {
  auto result = NewConverter({})->Convert({"| a | b |\n|---|---|\n| 1 | 2 |\n", "default", {}});
  ASSERT_TRUE(result.has_value());
  // The table sits directly inside a section that scrolls sideways and is no wider than its
  // container.
  EXPECT_THAT(result->HTML,
              HasSubstr("<section style=\"overflow-x: auto; max-width: 100%\"><table"));
}

TEST(ReadableOutputTest, LooseAndTightListsComeOutAlike) {
  auto converter = NewConverter({});
  auto tight = converter->Convert({"- a\n- [x] b\n", "default", {}});
  auto loose = converter->Convert({"- a\n\n- [x] b\n", "default", {}});
  ASSERT_TRUE(tight.has_value() && loose.has_value());
  // Removing every line feed leaves only the markup, so the two outputs may differ in line breaks
  // alone.
  auto strip = [](std::string s) {
    std::erase(s, '\n');
    return s;
  };
  EXPECT_EQ(strip(loose->HTML), strip(tight->HTML));
}

}  // namespace
}  // namespace quillo::convert
