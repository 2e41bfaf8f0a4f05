/*
 * Tests FlagScope, which parses a command line against several FlagSets at once, and quoteChar,
 * which formats one byte for error messages. The fixture builds a scope from an own set and an
 * inherited set. state() lists only flags marked changed, own set first, each set in the order
 * all() returns it, so expected strings follow that order, not the order typed. Each parse case
 * checks either the exact error text, or the leftover positional arguments together with the
 * changed flags.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

namespace quillo::cli {
namespace {

// A scope like a leaf command's: -v/--verbose and --pretty booleans, -i/--input
// and --config texts.
struct Fixture {
  FlagSet own, inherited;
  FlagScope scope;
  Fixture() {
    own.addString("input", 'i', "", "input");
    own.addBool("stdin", 0, false, "stdin");
    inherited.addBool("pretty", 0, false, "pretty");
    inherited.addBool("verbose", 'v', false, "verbose");
    inherited.addBool("quiet", 'q', false, "quiet");
    inherited.addString("config", 0, "", "config");
    scope.add(own);
    scope.add(inherited);
  }
  // Booleans print as true or false and texts in brackets, so an empty text shows as "[]". Each
  // entry ends in a space, which is why expected states have a trailing one.
  std::string state() const {
    std::string s;
    for (const FlagSet* set : {&own, &inherited}) {
      for (const auto& f : set->all()) {
        if (!f->changed) continue;
        s += f->name + "=" +
             (f->kind == FlagKind::kBool ? (f->boolValue ? "true" : "false")
                                         : "[" + f->stringValue + "]");
        s += " ";
      }
    }
    return s;
  }
};

struct ParseCase {
  std::vector<std::string> args;
  std::string wantState;  // changed flags after parsing
  std::string wantArgs;   // positional arguments joined by '|'
  std::string wantError;  // empty: success
};

// Booleans never take the next word; only "=" gives them a value. A text flag takes the next word
// even if it looks like a flag, and inside a bundle like "-viq" the first text flag takes the
// rest, "q". "-" and "" stay positional and "--" ends flag parsing. Boolean values accept
// spellings such as TRUE, 0 and t but refuse yes, maybe and empty text.
TEST(FlagScope, ParsesEveryUsualSpelling) {
  const ParseCase cases[] = {
      {{"--pretty"}, "pretty=true ", "", ""},
      {{"--pretty=false"}, "pretty=false ", "", ""},
      {{"--pretty", "false"}, "pretty=true ", "false", ""},  // booleans take no next word
      {{"--input", "a.md"}, "input=[a.md] ", "", ""},
      {{"--input=a=b"}, "input=[a=b] ", "", ""},
      {{"--input="}, "input=[] ", "", ""},
      {{"-i", "a.md"}, "input=[a.md] ", "", ""},
      {{"-ia.md"}, "input=[a.md] ", "", ""},
      {{"-i=a.md"}, "input=[a.md] ", "", ""},
      {{"-vq"}, "verbose=true quiet=true ", "", ""},
      {{"-vi", "x"}, "input=[x] verbose=true ", "", ""},
      {{"-viq"}, "input=[q] verbose=true ", "", ""},
      {{"-v=false"}, "verbose=false ", "", ""},
      {{"--input", "--pretty"}, "input=[--pretty] ", "", ""},
      {{"a", "--pretty", "b"}, "pretty=true ", "a|b", ""},
      {{"--", "--pretty", "-v"}, "", "--pretty|-v", ""},
      {{"-", ""}, "", "-|", ""},
      {{"--pretty=TRUE", "-v=0", "--quiet=t"}, "pretty=true verbose=false quiet=true ", "", ""},
      {{"--bogus"}, "", "", "unknown flag: --bogus"},
      {{"--bogus=1"}, "", "", "unknown flag: --bogus"},
      {{"-x"}, "", "", "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "", "", "unknown shorthand flag: 'x' in -x"},
      {{"-v="}, "", "", "unknown shorthand flag: '=' in -="},
      {{"--input"}, "", "", "flag needs an argument: --input"},
      {{"-i"}, "", "", "flag needs an argument: 'i' in -i"},
      {{"-vi"}, "", "", "flag needs an argument: 'i' in -i"},
      {{"---x"}, "", "", "bad flag syntax: ---x"},
      {{"--=x"}, "", "", "bad flag syntax: --=x"},
      {{"--pretty=maybe"},
       "",
       "",
       "invalid argument \"maybe\" for \"--pretty\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax"},
      {{"-v=yes"},
       "",
       "",
       "invalid argument \"yes\" for \"-v, --verbose\" flag: strconv.ParseBool: parsing \"yes\": "
       "invalid syntax"},
      {{"--pretty="},
       "",
       "",
       "invalid argument \"\" for \"--pretty\" flag: strconv.ParseBool: parsing \"\": invalid "
       "syntax"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case, since parse marks flags changed in the sets themselves.
    Fixture f;
    auto result = f.scope.parse(c.args);
    std::string label;
    for (const auto& a : c.args) label += "<" + a + ">";
    if (!c.wantError.empty()) {
      ASSERT_FALSE(result) << label;
      EXPECT_EQ(result.error().text(), c.wantError) << label;
      continue;
    }
    ASSERT_TRUE(result) << label << ": " << result.error().text();
    std::string joined;
    // Joined with '|' so empty arguments stay visible, as in "-|".
    for (size_t i = 0; i < result->size(); ++i) joined += (i ? "|" : "") + (*result)[i];
    EXPECT_EQ(joined, c.wantArgs) << label;
    EXPECT_EQ(f.state(), c.wantState) << label;
  }
}

// Parsing stops at the first bad flag: the flag before it stays set, and the one after it is never
// reached.
TEST(FlagScope, StopsAtTheFirstBadFlagKeepingEarlierValues) {
  Fixture f;
  EXPECT_FALSE(f.scope.parse({"--pretty", "--bogus", "--quiet"}));
  EXPECT_EQ(f.state(), "pretty=true ");
}

TEST(QuoteChar, EscapesWhatDoesNotPrint) {
  const std::pair<unsigned char, const char*> cases[] = {
      {'x', "'x'"},        {'\'', "'\\''"},     {'\t', "'\\t'"},
      {0x01, "'\\x01'"},   {0x7f, "'\\x7f'"},   {0x85, "'\\u0085'"},
      {0xa0, "'\\u00a0'"}, {0xad, "'\\u00ad'"}, {0xe9, "'\xc3\xa9'"},
  };
  // int(in) makes a failure show the byte's number rather than the raw byte.
  for (const auto& [in, want] : cases) EXPECT_EQ(quoteChar(in), want) << int(in);
}

}  // namespace
}  // namespace quillo::cli
