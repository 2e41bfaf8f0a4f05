#include "config/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/file.h"
#include "config/config.h"
#include "config/file_io.h"
#include "config/file_lock.h"
#include "config/known_keys.h"
#include "config/node.h"
#include "config/paths.h"
#include "config/store.h"
#include "config/yaml_reader.h"
#include "config/yaml_writer.h"

namespace quillo::config {

const std::string_view kConfigTemplate = R"tpl(# quillo 配置文件
# 路径优先级（高→低）：CLI flags > 环境变量 > 项目配置 > 用户配置 > 默认值
#
# 微信公众号凭证也可通过环境变量提供（优先级高于本文件）：
#   WECHAT_APP_ID / WECHAT_APP_SECRET / WECHAT_ACCESS_TOKEN

wechat:
  app_id: ""              # 公众号 AppID
  app_secret: ""          # 公众号 AppSecret（敏感）
  access_token: ""        # 可选：直接提供 access_token（敏感）
  default_author: "quillo"
  default_theme: "default"

output:
  pretty: false           # 默认是否美化 JSON 输出
  quiet: false            # 默认是否抑制非必要 stderr 输出
)tpl";

namespace {

// The present contents of the file as a mapping; a missing or empty file
// gives an empty one.
std::expected<Node::Mapping, base::Error> readMapping(const std::string& path) {
  if (!FileExists(path)) return Node::Mapping{};
  auto text = readConfigFile(path);
  if (!text) return std::unexpected(base::wrap(text.error(), "read config %s", path.c_str()));
  auto tree = parseYaml(*text);
  if (!tree) return std::unexpected(base::wrap(tree.error(), "parse config %s", path.c_str()));
  if (tree->isNull()) return Node::Mapping{};
  auto* map = tree->get<Node::Mapping>();
  if (map == nullptr) {
    return std::unexpected(base::errorf("parse config %s: the top level is a %s, not a mapping",
                                        path.c_str(), kindName(*tree)));
  }
  return std::move(*map);
}

// Stores `value` at `key` in `root`, refusing what would destroy a value
// already there: a section replaced by a text, or a text, number or list
// replaced by a section to hold the key. A null part is an empty section.
std::expected<void, base::Error> storeSetting(Node::Mapping& root, std::string_view key,
                                              std::string_view value) {
  std::vector<std::string> parts = splitKey(key);
  Node::Mapping* current = &root;
  std::string prefix;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) prefix += '.';
    prefix += parts[i];
    Node& slot = (*current)[parts[i]];
    if (slot.isNull()) slot = Node(Node::Mapping{});
    if (!slot.isMapping()) {
      return std::unexpected(
          invalidKey(key, prefix + " holds a " + kindName(slot) + ", not a section"));
    }
    current = slot.get<Node::Mapping>();
  }
  Node& slot = (*current)[parts.back()];
  if (slot.isMapping()) {
    return std::unexpected(invalidKey(key, "it would replace the section " + std::string(key)));
  }
  slot = Node(std::string(value));
  return {};
}

// The written text must load again: a value of the wrong type anywhere in
// the file, even one that was there before, would fail every later run.
std::expected<void, base::Error> checkLoads(std::string_view yaml) {
  auto tree = parseYaml(yaml);
  if (!tree) return std::unexpected(tree.error());
  if (auto decoded = decodeConfig(*tree); !decoded) return std::unexpected(decoded.error());
  return {};
}

}  // namespace

std::expected<bool, base::Error> CreateFile(const std::string& path, bool force) {
  if (FileExists(path) && !force) return false;
  std::string dir = dirName(path);
  if (auto made = base::makePrivateDir(dir); !made) {
    return std::unexpected(base::wrap(made.error(), "create config dir %s", dir.c_str()));
  }
  if (auto written = base::writePrivateFile(path, kConfigTemplate); !written) {
    return std::unexpected(base::wrap(written.error(), "write config file %s", path.c_str()));
  }
  return true;
}

std::expected<void, base::Error> SetValue(const std::string& path, std::string_view key,
                                          std::string_view value) {
  if (auto allowed = checkSetting(key, value); !allowed) return allowed;
  // A directory in the way fails here rather than leaving a lock file
  // inside or beside it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return std::unexpected(
        base::wrap(base::systemError("open " + path, EISDIR), "write config %s", path.c_str()));
  }
  // The folder holds secrets: made owner-only even when it was there before.
  if (auto made = base::makePrivateDir(dirName(path)); !made) {
    return std::unexpected(base::wrap(made.error(), "create config dir"));
  }
  auto lock = FileLock::acquire(path);
  if (!lock) return std::unexpected(base::wrap(lock.error(), "lock config %s", path.c_str()));

  auto root = readMapping(path);
  if (!root) return std::unexpected(root.error());
  if (auto stored = storeSetting(*root, key, value); !stored) return stored;

  auto yaml = writeYaml(Node(std::move(*root)));
  if (!yaml) return std::unexpected(base::wrap(yaml.error(), "marshal config"));
  if (auto loads = checkLoads(*yaml); !loads) {
    return std::unexpected(
        base::wrap(loads.error(), "config %s would no longer load", path.c_str()));
  }
  if (auto written = base::writePrivateFile(path, *yaml); !written) {
    return std::unexpected(base::wrap(written.error(), "write config %s", path.c_str()));
  }
  return {};
}

}  // namespace quillo::config
