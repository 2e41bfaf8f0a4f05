// Modules opened on demand: the program runs without them as long as a run
// needs none, fails with an envelope naming what is missing when it does,
// and finds them in the installed layout (bin/ and lib/quillo/).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "plugin/load.h"
#include "plugin/module_file.h"
#include "support/run_process.h"

namespace quillo::plugin {
namespace {

namespace fs = std::filesystem;
using quillo::testing::ProcessOptions;
using quillo::testing::ProcessResult;
using quillo::testing::runProcess;
using quillo::testing::TempDir;

// A fenced block with a language makes convert open the highlight module, and a display formula
// makes it open the math module.
constexpr const char* kCodeArticle = "# T\n\n```cpp\nint main() { return 0; }\n```\n";
constexpr const char* kFormulaArticle = "# T\n\n$$\\frac{a}{b} + \\sqrt{x}$$\n";

// Where a copy of a module is cut: past its headers and its first segment,
// short of its code. (Its debugging sections, which make up most of the
// file, are never loaded: a cut among them harms nothing.)
constexpr uintmax_t kCutModuleBytes = 16384;

// The first `size` bytes of `from`, written to `to`.
void copyPrefix(const fs::path& from, const fs::path& to, uintmax_t size) {
  // The buffer is zero-filled first, so the output is always exactly size bytes, padded with zeros
  // if the source is shorter.
  std::ifstream in(from, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
}

// checkModuleFile reads the ELF headers itself, so a bad file is refused with a readable reason.
// The cases are an intact module, a cut among the segments, a cut just after the 64-byte header, a
// file too short for any header, and a text file.
TEST(ModuleFileTest, AModuleCutShortOrNotElfIsRefusedBeforeOpening) {
  TempDir tmp;
  const fs::path module = fs::path(QUILLO_BINARY).parent_path() / "quillo-math.so";
  copyPrefix(module, fs::path(tmp.path()) / "cut.so", kCutModuleBytes);
  copyPrefix(module, fs::path(tmp.path()) / "header.so", 64);
  copyPrefix(module, fs::path(tmp.path()) / "short.so", 10);
  // Long enough for a header, so this file is refused on its contents rather than its size, with
  // the same message as the 10-byte file.
  tmp.write("text.so", "not a library at all, but long enough to hold an ELF header.......");
  struct Case {
    std::string file;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {module.string(), ""},
      {tmp.path() + "/cut.so", "it is cut short or damaged: a segment ends at byte "},
      {tmp.path() + "/header.so",
       "it is cut short or damaged: its program headers lie past the end of its 64 bytes"},
      {tmp.path() + "/short.so", "it is not a 64-bit ELF shared object"},
      {tmp.path() + "/text.so", "it is not a 64-bit ELF shared object"},
  };
  for (const Case& c : cases) {
    auto checked = checkModuleFile(c.file);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.file << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.file;
      // rfind(prefix, 0) == 0 checks that the error starts with the expected text; the rest, such
      // as the byte offset, depends on the build.
      EXPECT_EQ(checked.error().rfind(c.error, 0), 0u) << checked.error();
    }
  }
}

TEST(PluginLoadTest, MissingModuleIsNamedWithTheDirectoriesSearched) {
  // The third argument is the word used for the module in the message. An unknown module's error
  // must list every directory searched.
  auto found = findFunction("quillo-no-such-module.so", "f", "test");
  ASSERT_FALSE(found.has_value());
  const std::string text = found.error().text();
  EXPECT_NE(text.find("cannot load the test module quillo-no-such-module.so: not found in "),
            std::string::npos)
      << text;
  for (const std::string& dir : searchDirs()) EXPECT_NE(text.find(dir), std::string::npos) << text;
}

TEST(PluginLoadTest, SearchesBesideTheProgramThenLibQuillo) {
  std::vector<std::string> dirs = searchDirs();
  // There are exactly two search directories: the folder holding the running executable, then
  // lib/quillo under that folder's parent, as in an installed prefix.
  ASSERT_EQ(dirs.size(), 2u);
  char exe[4096];
  // readlink adds no terminator, so only n bytes are used; one byte of the buffer is left spare.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  fs::path self(std::string(exe, static_cast<size_t>(n)));
  EXPECT_EQ(dirs[0], self.parent_path().string());
  EXPECT_EQ(dirs[1], self.parent_path().parent_path().string() + "/lib/quillo");
}

class ProgramLayoutTest : public ::testing::Test {
 protected:
  // A copy of the program in `dir`, alone or with its modules in
  // dir/../lib/quillo.
  std::string placeProgram(const std::string& dir, bool withModules) {
    fs::path binary(QUILLO_BINARY);
    fs::create_directories(fs::path(tmp_.path()) / dir);
    fs::path program = fs::path(tmp_.path()) / dir / "quillo";
    fs::copy_file(binary, program);
    if (withModules) {
      // For "prefix/bin" this is prefix/lib/quillo, the second search directory. For a
      // single-level dir it is lib/quillo at the temporary root.
      fs::path lib = (fs::path(tmp_.path()) / dir).parent_path() / "lib/quillo";
      fs::create_directories(lib);
      // Only the highlight and HTTP modules are copied; the math module is left out.
      for (const char* module : {"quillo-highlight.so", "quillo-http.so"}) {
        fs::copy_file(binary.parent_path() / module, lib / module);
      }
    }
    return program.string();
  }

  // Runs in the temporary directory with HOME pointing there, so configuration and files outside
  // the test cannot change the output.
  ProcessOptions isolated() const {
    ProcessOptions options;
    options.workDir = tmp_.path();
    options.env["HOME"] = tmp_.path();
    return options;
  }

  TempDir tmp_;
};

TEST_F(ProgramLayoutTest, RunsThatNeedNoModuleWorkWithoutThem) {
  std::string program = placeProgram("alone", false);
  std::string article =
      tmp_.write("plain.md", "# T\n\nJust *text*, and code without a language:\n\n```\nx\n```\n");
  // Neither version nor converting an article whose code block has no language needs a module, so
  // a program with no modules nearby must still succeed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"version"},
        std::vector<std::string>{"wechat", "convert", "--input", article}}) {
    ProcessResult r = runProcess(program, args, isolated());
    EXPECT_EQ(r.exitCode, 0) << args.back() << ": " << r.out << r.err;
    EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
  }
}

TEST_F(ProgramLayoutTest, MissingModuleFailsWithAnEnvelopeNamingIt) {
  std::string program = placeProgram("alone", false);
  std::string article = tmp_.write("code.md", kCodeArticle);

  ProcessResult convert =
      runProcess(program, {"wechat", "convert", "--input", article}, isolated());
  EXPECT_EQ(convert.exitCode, 1);
  EXPECT_EQ(convert.out.find("{\"ok\":false,\"data\":null,\"error\":{\"code\":\"INTERNAL_ERROR\""),
            0u)
      << convert.out;
  EXPECT_NE(convert.out.find("quillo-highlight.so: not found in "), std::string::npos)
      << convert.out;

  ProcessOptions options = isolated();
  // Credentials come from the environment, the access token is removed and the API base is
  // overridden. The test expects this run of draft create to fail on opening the HTTP module.
  options.env["QUILLO_WECHAT_API_BASE"] = "http://127.0.0.1:9";
  options.env["WECHAT_APP_ID"] = "wx-test";
  options.env["WECHAT_APP_SECRET"] = "s3cret-value";
  options.env["WECHAT_ACCESS_TOKEN"] = std::nullopt;
  std::string plain = tmp_.write("plain.md", "# T\n\ntext\n");
  ProcessResult draft = runProcess(
      program, {"wechat", "draft", "create", "--markdown-file", plain, "--cover-media-id", "m1"},
      options);
  EXPECT_EQ(draft.exitCode, 1);
  EXPECT_NE(draft.out.find("\"code\":\"INTERNAL_ERROR\""), std::string::npos) << draft.out;
  EXPECT_NE(draft.out.find("cannot load the HTTP module quillo-http.so: not found in "),
            std::string::npos)
      << draft.out;
  // The failure text must not echo the WECHAT_APP_SECRET value set above.
  EXPECT_EQ(draft.out.find("s3cret-value"), std::string::npos) << draft.out;
}

TEST_F(ProgramLayoutTest, InstalledLayoutGivesTheSameOutputAsTheBuildTree) {
  // prefix/bin with modules in prefix/lib/quillo is the installed layout. Its highlighted output,
  // with its colour spans, must match the build tree's byte for byte.
  std::string program = placeProgram("prefix/bin", true);
  std::string article = tmp_.write("code.md", kCodeArticle);
  std::vector<std::string> args = {"wechat", "convert", "--input", article};
  ProcessResult installed = runProcess(program, args, isolated());
  ProcessResult built = runProcess(QUILLO_BINARY, args, isolated());
  EXPECT_EQ(installed.exitCode, 0) << installed.out;
  EXPECT_NE(installed.out.find("<span style=\\\"color:"), std::string::npos) << installed.out;
  EXPECT_EQ(installed.out, built.out);
}

TEST_F(ProgramLayoutTest, AModuleCutShortFailsWithAnEnvelopeNamingIt) {
  std::string program = placeProgram("alone", false);
  const fs::path module = fs::path(QUILLO_BINARY).parent_path() / "quillo-math.so";
  // The cut copy sits beside the program, in the first search directory, so it is the one found.
  // It must be refused by the header check, and the message must carry its full path.
  copyPrefix(module, fs::path(program).parent_path() / "quillo-math.so", kCutModuleBytes);
  std::string article = tmp_.write("formula.md", kFormulaArticle);
  ProcessResult r = runProcess(program, {"wechat", "convert", "--input", article}, isolated());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out.find("{\"ok\":false,\"data\":null,\"error\":{\"code\":"), 0u) << r.out;
  EXPECT_NE(
      r.out.find("cannot load the formula module " + fs::path(program).parent_path().string() +
                 "/quillo-math.so: it is cut short or damaged: a segment ends at byte "),
      std::string::npos)
      << r.out;
}

// MathJax's snapshot beside a copy of the program, damaged by `damage`.
class SnapshotTest : public ProgramLayoutTest {
 protected:
  // Places the program in bin with an intact math module and the build's mathjax folder beside it,
  // then damages only the snapshot file.
  std::string placeWithSnapshot(const std::function<void(const fs::path&)>& damage) {
    std::string program = placeProgram("bin", false);
    const fs::path built = fs::path(QUILLO_BINARY).parent_path();
    const fs::path dir = fs::path(program).parent_path();
    fs::copy_file(built / "quillo-math.so", dir / "quillo-math.so");
    fs::copy(built / "mathjax", dir / "mathjax", fs::copy_options::recursive);
    damage(dir / "mathjax/quillo.snapshot");
    return program;
  }
};

TEST_F(SnapshotTest, ADamagedSnapshotIsNotUsedAndTheOutputIsTheSame) {
  std::string article = tmp_.write("formula.md", kFormulaArticle);
  std::vector<std::string> args = {"wechat", "convert", "--input", article};
  ProcessResult built = runProcess(QUILLO_BINARY, args, isolated());
  ASSERT_EQ(built.exitCode, 0) << built.out;
  // For every kind of damage the program must still render without the snapshot, exiting 0 with
  // output identical to the build tree's.
  const std::map<std::string, std::function<void(const fs::path&)>> damages = {
      // Half of it, the key line intact.
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
      {"one byte changed",
       [](const fs::path& file) {
         std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
         const auto middle = static_cast<std::streamoff>(fs::file_size(file) / 2);
         char byte = 0;
         f.seekg(middle);
         f.get(byte);
         f.seekp(middle);
         // XOR with a nonzero value always changes the byte, while the file keeps its size.
         f.put(static_cast<char>(byte ^ 0x5a));
       }},
      {"missing", [](const fs::path& file) { fs::remove(file); }},
  };
  for (const auto& [name, damage] : damages) {
    // bin is cleared on each pass because copy_file in placeProgram fails when the program is
    // already there.
    fs::remove_all(fs::path(tmp_.path()) / "bin");
    std::string program = placeWithSnapshot(damage);
    ProcessResult r = runProcess(program, args, isolated());
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.out << r.err;
    EXPECT_EQ(r.out, built.out) << name;
  }
}

}  // namespace
}  // namespace quillo::plugin
