// Where a command may write and what it may read: never quillo's own files
// (the configuration, the token and upload caches, their locks), by any
// spelling of their names, and never a pipe, a device or a folder as an
// output. Each run is bounded by timeout(1), so a run that would wait on a
// pipe fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fresh_home.h"
#include "support/run_process.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::ProcessResult;
using testing::readAll;
using testing::TempDir;

constexpr const char* kSecret = "OWN-FILES-SECRET-7c1e";
constexpr const char* kToken = "OWN-FILES-TOKEN-93ab";

std::string configText(const std::string& appId) {
  return "wechat:\n  app_id: " + appId + "\n  app_secret: " + kSecret + "\n";
}

// A protected file and what it holds; an empty `content` means it does not
// exist yet and must not come to.
struct OwnFile {
  std::string label;
  std::string path;
  std::string kind;  // as messages name it
  std::string content;
};

class OwnFilesTest : public testing::FreshHome {
 protected:
  void SetUp() override {
    work_.write("post.md", "# Title\n\nBody text.\n");
    files_ = {
        {"user configuration", home_.write(".quillo/config.yaml", configText("wx-user")),
         "configuration", configText("wx-user")},
        {"its lock", home_.write(".quillo/config.yaml.lock", "lock"), "configuration", "lock"},
        {"configuration chosen with --config", other_.write("chosen.yaml", configText("wx-own")),
         "configuration", configText("wx-own")},
        {"token cache", home_.write(".quillo/wechat-token-wx-own.json", tokenRecord()),
         "access token cache", tokenRecord()},
        {"upload cache entry",
         home_.write(".quillo/wechat-media-wx-own/image-ab12.json", mediaRecord()), "upload cache",
         mediaRecord()},
        {"project configuration, not there yet", work_.path() + "/.quillo/config.yaml",
         "configuration", ""},
    };
  }

  static std::string tokenRecord() {
    return std::string(R"({"access_token":")") + kToken + R"(","expires_at":4102444800})" + "\n";
  }
  static std::string mediaRecord() {
    return R"({"url":"http://x/y","media_id":""})"
           "\n";
  }

  // The names one file goes by: as given, through "..", a symbolic link,
  // and a hard link (only for a file that exists).
  std::vector<std::string> spellings(const OwnFile& file, size_t index) const {
    std::filesystem::path p(file.path);
    std::string dotdot =
        (p.parent_path() / ".." / p.parent_path().filename() / p.filename()).string();
    std::string link = work_.path() + "/link-" + std::to_string(index);
    std::filesystem::create_symlink(file.path, link);
    std::vector<std::string> names = {file.path, dotdot, link};
    if (!file.content.empty()) {
      std::string hard = work_.path() + "/hard-" + std::to_string(index);
      std::filesystem::create_hard_link(file.path, hard);
      names.push_back(hard);
    }
    return names;
  }

  // Runs quillo with the test's home, working directory and --config, at
  // most 20 seconds, no WeChat reachable. No secret may appear anywhere.
  ProcessResult run(std::vector<std::string> args) {
    testing::ProcessOptions options = runOptions();
    options.env["QUILLO_WECHAT_API_BASE"] = "http://127.0.0.1:9";
    std::vector<std::string> command = {"20", QUILLO_BINARY, "--config",
                                        other_.path() + "/chosen.yaml"};
    command.insert(command.end(), args.begin(), args.end());
    ProcessResult r = testing::runProcess("/usr/bin/timeout", command, options);
    EXPECT_NE(r.exitCode, 124) << "timed out: quillo waited on something";
    for (const char* secret : {kSecret, kToken}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
    return r;
  }

  static json error(const ProcessResult& r) {
    json j = json::parse(r.out, nullptr, false);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    if (j.is_discarded() || !j["error"].is_object()) {
      ADD_FAILURE() << "not a failure envelope: " << r.out << r.err;
      return json::object();
    }
    return j["error"];
  }

  void expectUntouched() const {
    for (const OwnFile& file : files_) {
      if (file.content.empty()) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file.path)))
            << file.label;
      } else {
        EXPECT_EQ(readAll(file.path), file.content) << file.label;
      }
    }
  }

  TempDir other_;
  std::vector<OwnFile> files_;
};

// Every command that writes a file the user names.
std::vector<std::vector<std::string>> outputCommands(const std::string& out) {
  std::vector<std::vector<std::string>> commands = {
      {"wechat", "convert", "-i", "post.md", "-o", out},
      {"wechat", "preview", "-i", "post.md", "-o", out},
      {"wechat", "themes", "show", "default", "--output", out},
      {"wechat", "themes", "show", "default", "--output", out, "--force"},
      {"wechat", "themes", "--gallery", out},
      {"wechat", "themes", "--gallery", out, "--force"},
  };
  // --png is checked after the browser is looked for.
  if (std::system("command -v chromium >/dev/null 2>&1") == 0) {
    commands.push_back({"wechat", "preview", "-i", "post.md", "-o", "page.html", "--png", out});
  }
  return commands;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

TEST_F(OwnFilesTest, NoOutputLandsOnQuillosOwnFilesByAnyName) {
  for (size_t i = 0; i < files_.size(); ++i) {
    for (const std::string& name : spellings(files_[i], i)) {
      for (const auto& command : outputCommands(name)) {
        json e = error(run(command));
        EXPECT_EQ(e.value("code", ""), "INVALID_INPUT") << joined(command);
        EXPECT_EQ(e.value("message", ""), "output file is quillo's " + files_[i].kind + ": " + name)
            << files_[i].label << ": " << joined(command);
      }
    }
  }
  expectUntouched();
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/page.html"));
}

TEST_F(OwnFilesTest, QuillosOwnFilesAreNeverReadAsArticles) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].content.empty()) continue;
    for (const std::string& name : spellings(files_[i], i)) {
      const std::vector<std::vector<std::string>> commands = {
          {"wechat", "convert", "-i", name},
          {"wechat", "preview", "-i", name, "-o", "page.html"},
          {"wechat", "draft", "create", "--markdown-file", name, "--dry-run"},
          {"wechat", "draft", "create", "--html-file", name, "--title", "T", "--dry-run"},
          {"wechat", "draft", "update", "MEDIA", "--markdown-file", name},
      };
      for (const auto& command : commands) {
        json e = error(run(command));
        EXPECT_EQ(e.value("code", ""), "INVALID_INPUT") << joined(command);
        EXPECT_EQ(e.value("message", ""), "input file is quillo's " + files_[i].kind + ": " + name)
            << files_[i].label << ": " << joined(command);
      }
    }
  }
  expectUntouched();
}

// A theme file is printed whole by `themes show`: one linked to the
// configuration is refused, naming the path only.
TEST_F(OwnFilesTest, AThemeFileLinkedToTheConfigurationIsNotShown) {
  std::filesystem::create_directories(home_.path() + "/.quillo/themes");
  const std::string theme = home_.path() + "/.quillo/themes/mine.yaml";
  std::filesystem::create_symlink(files_[0].path, theme);
  json e = error(run({"wechat", "themes", "show", "mine"}));
  EXPECT_EQ(e.value("code", ""), "INVALID_INPUT");
  EXPECT_EQ(e.value("message", ""), "theme file is quillo's configuration: " + theme);
}

// Pictures are read as bytes and must be pictures: the configuration named
// as one is refused as no picture, and never embedded or sent.
TEST_F(OwnFilesTest, TheConfigurationAsAPictureIsNoPicture) {
  const std::string config = files_[0].path;
  work_.write("pic.md", "# Title\n\n![x](" + config + ")\n");
  ProcessResult preview = run({"wechat", "preview", "-i", "pic.md", "-o", "page.html"});
  ASSERT_EQ(preview.exitCode, 0) << preview.out;
  json warnings = json::parse(preview.out)["data"]["warnings"];
  ASSERT_EQ(warnings.size(), 1u) << warnings;
  EXPECT_EQ(warnings[0], "preview image not embedded: " + config + ": not a known picture format");
  EXPECT_EQ(readAll(work_.path() + "/page.html").find(kSecret), std::string::npos);

  json e = error(run(
      {"wechat", "draft", "create", "--markdown-file", "pic.md", "--cover", config, "--dry-run"}));
  EXPECT_EQ(e.value("code", ""), "INVALID_INPUT");
  ASSERT_EQ(e["details"]["problems"].size(), 2u) << e;
  for (const json& problem : e["details"]["problems"]) {
    EXPECT_NE(problem["message"].get<std::string>().find("not a JPEG, PNG, GIF or BMP image"),
              std::string::npos)
        << problem;
  }
  expectUntouched();
}

// A pipe would keep the command waiting for a reader; a device or a folder
// is no place for an article. All are refused before any work.
TEST_F(OwnFilesTest, OutputsThatAreNoRegularFilesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo((work_.path() + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", work_.path() + "/fifo-link");
  std::filesystem::create_directory(work_.path() + "/folder");
  const std::map<std::string, std::string> outputs = {
      {"fifo", "not a regular file"},
      {"fifo-link", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {"folder", "a directory"},
  };
  for (const auto& [out, what] : outputs) {
    for (const auto& command : outputCommands(out)) {
      json e = error(run(command));
      EXPECT_EQ(e.value("code", ""), "INVALID_INPUT") << joined(command);
      EXPECT_EQ(e.value("message", ""), "output file is " + what + ": " + out) << joined(command);
    }
  }
  struct stat st;
  ASSERT_EQ(lstat((work_.path() + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/page.html"));
}

// A gallery replaces nothing unless told to, like `themes show --output`.
TEST_F(OwnFilesTest, TheGalleryKeepsAnExistingFileWithoutForce) {
  work_.write("mine.html", "mine\n");
  json e = error(run({"wechat", "themes", "--gallery", "mine.html"}));
  EXPECT_EQ(e.value("code", ""), "INVALID_INPUT");
  EXPECT_EQ(e.value("message", ""), "mine.html already exists; give --force to replace it");
  EXPECT_EQ(e["details"]["hint"], "加 --force 覆盖已有文件，或换一个 --gallery 路径。");
  EXPECT_EQ(readAll(work_.path() + "/mine.html"), "mine\n");
  ProcessResult forced = run({"wechat", "themes", "--gallery", "mine.html", "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.out;
  EXPECT_NE(readAll(work_.path() + "/mine.html").find("<html"), std::string::npos);
}

}  // namespace
}  // namespace quillo
