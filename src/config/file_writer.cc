#include "config/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"
#include "config/file_io.h"
#include "config/file_lock.h"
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

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

}  // namespace

std::expected<bool, base::Error> CreateFile(const std::string& path, bool force) {
  if (FileExists(path) && !force) return false;
  std::string dir = dirName(path);
  if (auto made = base::makeDirs(dir, kDirMode); !made) {
    return std::unexpected(base::wrap(made.error(), "create config dir %s", dir.c_str()));
  }
  if (auto written = base::writeFileAtomic(path, kConfigTemplate, kFileMode); !written) {
    return std::unexpected(base::wrap(written.error(), "write config file %s", path.c_str()));
  }
  return true;
}

std::expected<void, base::Error> SetValue(const std::string& path, std::string_view key,
                                          std::string_view value) {
  if (!FileExists(path)) {
    // A directory in the way fails here rather than leaving a lock file
    // inside or beside it.
    if (isDirectory(path)) {
      return std::unexpected(
          base::wrap(base::systemError("open " + path, EISDIR), "write config %s", path.c_str()));
    }
    if (auto made = base::makeDirs(dirName(path), kDirMode); !made) {
      return std::unexpected(base::wrap(made.error(), "create config dir"));
    }
  }
  auto lock = FileLock::acquire(path);
  if (!lock) return std::unexpected(base::wrap(lock.error(), "lock config %s", path.c_str()));

  auto root = readMapping(path);
  if (!root) return std::unexpected(root.error());

  std::vector<std::string> parts = splitKey(key);
  Node::Mapping* current = &*root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Node& slot = (*current)[parts[i]];
    if (!slot.isMapping()) slot = Node(Node::Mapping{});
    current = slot.get<Node::Mapping>();
  }
  (*current)[parts.back()] = Node(std::string(value));

  auto yaml = writeYaml(Node(std::move(*root)));
  if (!yaml) return std::unexpected(base::wrap(yaml.error(), "marshal config"));
  if (auto written = base::writeFileAtomic(path, *yaml, kFileMode); !written) {
    return std::unexpected(base::wrap(written.error(), "write config %s", path.c_str()));
  }
  return {};
}

}  // namespace quillo::config
