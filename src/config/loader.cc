#include "config/loader.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "config/file_io.h"
#include "config/paths.h"
#include "config/yaml_reader.h"

namespace quillo::config {

namespace {

struct EnvKey {
  const char* variable;
  const char* key;
};

constexpr EnvKey kEnvironment[] = {
    {"WECHAT_APP_ID", "wechat.app_id"},
    {"WECHAT_APP_SECRET", "wechat.app_secret"},
    {"WECHAT_ACCESS_TOKEN", "wechat.access_token"},
    {"WECHAT_AUTHOR", "wechat.default_author"},
    {"WECHAT_THEME", "wechat.default_theme"},
};

// `init --local` writes these keys as "" into a project file; such a file
// must not hide the values the user set in their own file.
constexpr const char* kCredentialKeys[] = {"wechat.app_id", "wechat.app_secret",
                                           "wechat.access_token"};

bool isEmptyValue(const Node* node) {
  if (node == nullptr || node->isNull()) return true;
  const auto* text = node->get<std::string>();
  return text != nullptr && text->empty();
}

// Merges `layer` except that an empty credential in it leaves a non-empty
// one of the layers below in place, as an empty environment variable does.
void mergeKeepingCredentials(Store& store, const Node& layer) {
  std::vector<std::pair<const char*, Node>> kept;
  for (const char* key : kCredentialKeys) {
    const Node* below = store.find(key);
    if (!isEmptyValue(below)) kept.emplace_back(key, *below);
  }
  store.merge(layer);
  for (auto& [key, value] : kept) {
    if (isEmptyValue(store.find(key))) store.set(key, std::move(value));
  }
}

std::expected<Node, base::Error> readLayer(const std::string& path) {
  auto text = readConfigFile(cleanPath(path));
  if (!text) return std::unexpected(text.error());
  auto tree = parseYaml(*text);
  if (!tree) return std::unexpected(tree.error());
  // An empty file is an empty layer; a list or a lone value cannot be one.
  if (!tree->isNull() && !tree->isMapping()) {
    return std::unexpected(base::errorf("the top level is a %s, not a mapping", kindName(*tree)));
  }
  return tree;
}

}  // namespace

std::expected<LoadResult, base::Error> Load(const std::string& explicitPath) {
  LoadResult result;
  result.K.merge(defaultsMap());

  std::vector<std::string> files;
  if (!explicitPath.empty()) {
    auto present = configFilePresent(explicitPath);
    if (!present) {
      return std::unexpected(base::wrap(present.error(), "load config %s", explicitPath.c_str()));
    }
    if (!*present) {
      return std::unexpected(base::errorf("config file not found: %s", explicitPath.c_str()));
    }
    files.push_back(explicitPath);
    result.UserPath = explicitPath;
  } else {
    auto user = UserConfigPath();
    if (!user) return std::unexpected(base::wrap(user.error(), "resolve user config path"));
    result.UserPath = *user;
    result.ProjectPath = ProjectConfigPath();
    files = {result.UserPath, result.ProjectPath};
  }

  for (const std::string& path : files) {
    // A file that cannot even be looked at is not skipped: the credentials
    // in it would vanish without a word.
    auto present = configFilePresent(path);
    if (!present) {
      return std::unexpected(base::wrap(present.error(), "load config %s", path.c_str()));
    }
    if (!*present) continue;
    auto layer = readLayer(path);
    if (!layer) return std::unexpected(base::wrap(layer.error(), "load config %s", path.c_str()));
    mergeKeepingCredentials(result.K, *layer);
    result.LoadedFiles.push_back(path);
  }

  for (const EnvKey& env : kEnvironment) {
    const char* value = std::getenv(env.variable);
    if (value != nullptr && *value != '\0') result.K.set(env.key, Node(std::string(value)));
  }

  auto decoded = decodeConfig(result.K.root());
  if (!decoded) return std::unexpected(decoded.error());
  result.Config = std::move(*decoded);
  return result;
}

}  // namespace quillo::config
