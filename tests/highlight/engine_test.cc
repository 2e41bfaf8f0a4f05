// The highlighting engine linked in, as the fuzzing harnesses and the
// benchmarks use it: highlighting, unknown languages, and Qt's process-wide
// message handler, which the engine may silence only while it works.
#include "highlight/engine.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "highlight/quiet_qt.h"

namespace quillo::highlight {
namespace {

void appendRaw(std::string& out, std::string_view text) { out += text; }
std::vector<int> noSpacing(std::u16string_view line) { return std::vector<int>(line.size(), 0); }
const CodeText kPlain{&appendRaw, &noSpacing, "_", "<br>"};

Engine& engine() {
  Engine* made = quillo_highlight_engine(kInterfaceVersion);
  EXPECT_NE(made, nullptr);
  return *made;
}

TEST(HighlightEngineTest, KnownLanguagesAreHighlightedUnknownOnesRefused) {
  auto session = engine().newSession(kPlain);
  std::string out;
  ASSERT_TRUE(session->highlight("cpp", "int x;\nreturn x;", out));
  EXPECT_EQ(out.find("<span style=\"display:flex;\"><span>"), 0u) << out;
  EXPECT_NE(out.find("<span style=\"color:"), std::string::npos) << out;
  EXPECT_NE(out.find("<br></span></span>"), std::string::npos) << out;

  std::string none;
  EXPECT_FALSE(session->highlight("no-such-language", "x", none));
  EXPECT_EQ(none, "");
}

TEST(HighlightEngineTest, RefusesAnotherInterfaceVersion) {
  EXPECT_EQ(quillo_highlight_engine(kInterfaceVersion + 1), nullptr);
}

TEST(HighlightEngineTest, DarkColorsMapTheLightSchemeColors) {
  auto colors = engine().darkSchemeColors();
  ASSERT_FALSE(colors.empty());
  for (const auto& [light, dark] : colors) {
    EXPECT_EQ(light.front(), '#');
    EXPECT_EQ(dark.front(), '#');
  }
}

// Palettes are KSyntaxHighlighting's colour themes, found by name without
// regard to case; each maps the light scheme's token colours to its own.
TEST(HighlightEngineTest, CodePalettesByName) {
  std::vector<std::string> names = engine().codePaletteNames();
  ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* wanted : {"GitHub Light", "GitHub Dark", "Dracula", "Nord", "Monokai"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  }
  auto dracula = engine().codePalette("dracula");
  ASSERT_TRUE(dracula.has_value());
  EXPECT_EQ(dracula->name, "Dracula");
  EXPECT_EQ(dracula->background, "#282a36");
  EXPECT_FALSE(dracula->tokens.empty());
  auto light = engine().codePalette("GitHub Light");
  ASSERT_TRUE(light.has_value());
  for (const auto& [from, to] : light->tokens) EXPECT_EQ(from, to);
  EXPECT_FALSE(engine().codePalette("no such palette").has_value());
}

// The syntax definitions a thread loaded serve its later sessions and the
// palettes alike, so what was asked before changes no byte of the result.
TEST(HighlightEngineTest, PalettesAskedFirstLeaveHighlightingUnchanged) {
  const std::string code = "def f(x):\n    return x + 1  # one more\n";
  auto highlightOn = [&](bool palettesFirst) {
    std::string out;
    std::thread worker([&] {
      if (palettesFirst) {
        (void)engine().darkSchemeColors();
        (void)engine().codePalette("Dracula");
      }
      auto session = engine().newSession(kPlain);
      EXPECT_TRUE(session->highlight("python", code, out));
    });
    worker.join();
    return out;
  };
  const std::string plain = highlightOn(false);
  ASSERT_NE(plain.find("<span style=\"color:"), std::string::npos) << plain;
  EXPECT_EQ(highlightOn(true), plain);
}

// A session made on a thread that has since ended goes on highlighting: the
// definitions it loaded there live as long as it does.
TEST(HighlightEngineTest, SessionOutlivesTheThreadThatLoadedItsDefinitions) {
  std::unique_ptr<Session> session;
  std::string first;
  std::thread([&] {
    session = engine().newSession(kPlain);
    EXPECT_TRUE(session->highlight("cpp", "int x = 1; // one", first));
  }).join();
  std::string again;
  ASSERT_TRUE(session->highlight("cpp", "int x = 1; // one", again));
  EXPECT_EQ(again, first);
  std::string other;
  EXPECT_TRUE(session->highlight("python", "print(1)", other));
  EXPECT_NE(other.find("<span style=\"color:"), std::string::npos) << other;
}

int messages = 0;
void countingHandler(QtMsgType, const QMessageLogContext&, const QString&) { ++messages; }

// Qt's message handler belongs to the whole process: the engine silences Qt
// while it works and gives the handler back afterwards, also when several
// silences overlap.
TEST(HighlightEngineTest, QtMessageHandlerIsRestoredAfterHighlighting) {
  QtMessageHandler before = qInstallMessageHandler(countingHandler);
  messages = 0;
  {
    QuietQt outer;
    {
      QuietQt inner;
      qWarning("silenced");
    }
    qWarning("still silenced");
  }
  EXPECT_EQ(messages, 0);
  qWarning("heard");
  EXPECT_EQ(messages, 1);

  std::string out;
  auto session = engine().newSession(kPlain);
  ASSERT_TRUE(session->highlight("python", "print(1)", out));
  (void)engine().darkSchemeColors();
  EXPECT_EQ(qInstallMessageHandler(before), &countingHandler);
}

}  // namespace
}  // namespace quillo::highlight
