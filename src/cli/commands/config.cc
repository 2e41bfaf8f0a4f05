#include "config/config.h"

#include <optional>
#include <string_view>

#include "app/container.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "cli/commands/commands.h"
#include "cli/commands/node_value.h"
#include "config/file_writer.h"
#include "config/known_keys.h"
#include "config/paths.h"
#include "config/store.h"
#include "output/app_error.h"
#include "output/codes.h"

namespace quillo::cli {

namespace {

Result success(const output::Value& data) { return app::current()->Output->Success(data); }

base::Error configError(const base::Error& err) { return output::Wrap(err, output::kConfigError); }

// The key of `config get` and `config set`: surrounding white space is never
// part of a key.
std::expected<std::string, base::Error> keyArgument(const std::string& arg) {
  std::string key(base::trimSpace(arg));
  if (key.empty()) return std::unexpected(output::New(output::kInvalidInput, "key is required"));
  return key;
}

// A secret is shown as `config list` shows it: the masked form of the text
// it decodes to. A secret that is not a single value never loads, so there
// is nothing else to show.
output::Value maskedValue(const config::Node& node) {
  if (node.isNull()) return nullptr;
  return config::MaskSensitive(config::scalarText(node).value_or(""));
}

// The stored value as the envelope shows it, secrets masked.
output::Value maskSecret(const config::Node& node, const std::string& path, bool& masked) {
  masked = config::isSensitiveKey(path);
  return masked ? maskedValue(node) : output::Value();
}

output::Value toValue(const config::Node& node, const std::string& path) {
  return nodeToValue(node, maskSecret, path);
}

Result runConfigPath(Command&, const std::vector<std::string>&) {
  auto path = config::UserConfigPath();
  if (!path) return std::unexpected(configError(path.error()));
  output::Map data{{"path", *path}, {"exists", config::FileExists(*path)}};
  const auto& load = app::current()->ConfigLoad;
  if (load && !load->LoadedFiles.empty()) {
    output::Array files(load->LoadedFiles.begin(), load->LoadedFiles.end());
    data["loaded_files"] = std::move(files);
  }
  return success(data);
}

Result runConfigGet(Command&, const std::vector<std::string>& args) {
  auto key = keyArgument(args[0]);
  if (!key) return std::unexpected(key.error());
  const app::Container& c = *app::current();
  if (c.ConfigErr) return std::unexpected(configError(c.ConfigErr));
  const config::Node* found = c.ConfigLoad->K.find(*key);
  output::Value value = found ? toValue(*found, *key) : output::Value();
  return success(output::Map{{"key", *key}, {"value", std::move(value)}});
}

// The known key a mistyped one most likely meant: one at most two edits
// away, else one with the same last part ("app_id" for "wechat.app_id").
std::optional<std::string_view> closestKnownKey(std::string_view key) {
  std::optional<std::string_view> best;
  size_t bestDistance = 3;
  for (const config::KnownKey& known : config::knownKeys()) {
    size_t d = editDistanceIgnoringCase(key, known.key);
    if (d < bestDistance) {
      best = known.key;
      bestDistance = d;
    }
  }
  if (best) return best;
  std::string_view last = key.substr(key.rfind('.') + 1);
  for (const config::KnownKey& known : config::knownKeys()) {
    if (base::equalsIgnoreAsciiCase(known.key.substr(known.key.rfind('.') + 1), last)) {
      return known.key;
    }
  }
  return std::nullopt;
}

// An unknown key is still written, since callers may keep their own keys in
// the file, but loading ignores it, which is worth a word: it is most often
// a typing mistake.
output::Array keyWarnings(const std::string& key) {
  if (config::findKnownKey(key) != nullptr) return {};
  std::string text = "unknown key " + base::quote(key) + ": loading ignores it";
  if (auto meant = closestKnownKey(key)) text += "; did you mean " + std::string(*meant) + "?";
  return output::Array{std::move(text)};
}

Result runConfigSet(Command& cmd, const std::vector<std::string>& args) {
  auto key = keyArgument(args[0]);
  if (!key) return std::unexpected(key.error());
  // Refused before anything is written.
  if (auto allowed = config::checkSetting(*key, args[1]); !allowed) {
    return std::unexpected(output::Wrap(allowed.error(), output::kInvalidInput));
  }
  auto path = config::resolveInitPath(cmd.getBool("local"));
  if (!path) return std::unexpected(configError(path.error()));
  if (auto set = config::SetValue(*path, *key, args[1]); !set) {
    // A key the file's present content refuses is the caller's to change.
    if (set.error().find<config::SettingError>() != nullptr) {
      return std::unexpected(output::Wrap(set.error(), output::kInvalidInput));
    }
    return std::unexpected(configError(set.error()));
  }
  output::Map data{{"key", *key}, {"updated", true}, {"path", *path}};
  if (output::Array warnings = keyWarnings(*key); !warnings.empty()) {
    data["warnings"] = std::move(warnings);
  }
  return success(data);
}

Result runConfigList(Command&, const std::vector<std::string>&) {
  const app::Container& c = *app::current();
  if (c.ConfigErr) return std::unexpected(configError(c.ConfigErr));
  const config::WeChatConfig& w = c.Config.WeChat;
  output::Map wechat{
      {"app_id", w.AppID},
      {"app_secret", config::MaskSensitive(w.AppSecret)},
      {"access_token", config::MaskSensitive(w.AccessToken)},
      {"default_author", w.DefaultAuthor},
      {"default_theme", w.DefaultTheme},
  };
  output::Map out{{"pretty", c.Config.Output.Pretty}, {"quiet", c.Config.Output.Quiet}};
  return success(output::Map{{"wechat", std::move(wechat)}, {"output", std::move(out)}});
}

std::unique_ptr<Command> newConfigPathCmd() {
  auto cmd = std::make_unique<Command>("path", "输出用户配置文件路径");
  cmd->setArgs(NoArgs());
  cmd->setRun(runConfigPath);
  return cmd;
}

std::unique_ptr<Command> newConfigGetCmd() {
  auto cmd = std::make_unique<Command>("get <key>", "读取配置项，例如 wechat.app_id");
  cmd->setArgs(ExactArgs(1));
  cmd->setRun(runConfigGet);
  return cmd;
}

std::unique_ptr<Command> newConfigSetCmd() {
  auto cmd = std::make_unique<Command>("set <key> <value>",
                                       "设置配置项，例如 config set wechat.app_id wx123");
  cmd->setArgs(ExactArgs(2));
  cmd->flags().addBool("local", 0, false, "写入项目级配置而非用户级");
  cmd->setRun(runConfigSet);
  return cmd;
}

std::unique_ptr<Command> newConfigListCmd() {
  auto cmd = std::make_unique<Command>("list", "输出完整配置（敏感字段脱敏）");
  cmd->setArgs(NoArgs());
  cmd->setRun(runConfigList);
  return cmd;
}

}  // namespace

std::unique_ptr<Command> newConfigCmd() {
  auto cmd = std::make_unique<Command>("config", "管理配置：path / get / set / list");
  cmd->setArgs(NoArgs());
  cmd->setRun(runGroupHelp);
  cmd->addCommand(newConfigPathCmd());
  cmd->addCommand(newConfigGetCmd());
  cmd->addCommand(newConfigSetCmd());
  cmd->addCommand(newConfigListCmd());
  return cmd;
}

}  // namespace quillo::cli
