#include "convert/front_matter.h"

#include <algorithm>
#include <utility>

#include "config/yaml_reader.h"
#include "yaml/reader.h"

namespace quillo::convert {

const base::Error ErrInvalidFrontMatter = base::newError("invalid front matter");

namespace {

// "front matter: line 3, column 5: <what>", the position as far as known.
std::string errorText(int line, int column, const std::string& what) {
  std::string text = "front matter: ";
  if (line > 0) text += base::format("line %d", line);
  if (line > 0 && column > 0) text += base::format(", column %d", column);
  if (line > 0) text += ": ";
  return text + what;
}

}  // namespace

FrontMatterError::FrontMatterError(int line, int column, std::string key, const std::string& what)
    : base::ErrorObject(errorText(line, column, what), ErrInvalidFrontMatter),
      line_(line),
      column_(column),
      key_(std::move(key)) {}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

base::Error invalid(int line, int column, std::string key, const std::string& what) {
  return base::makeError<FrontMatterError>(line, column, std::move(key), what);
}

// Where `key` is written in the front matter's YAML (whose lines are the
// article's), or the start of the block when it cannot be found. Only
// failures look for it, so the text is read again rather than carrying
// positions through every value.
yaml::Mark keyMark(std::string_view yamlText, const char* key) {
  auto tree = yaml::read(yamlText);
  if (tree && tree->kind() == yaml::Kind::kMapping) {
    for (const yaml::Entry& entry : tree->entries()) {
      if (entry.key.text() == key) return entry.key.mark();
    }
  }
  return yaml::Mark{1, 0};
}

yaml::Mark rootMark(std::string_view yamlText) {
  auto tree = yaml::read(yamlText);
  yaml::Mark mark = tree ? tree->mark() : yaml::Mark{};
  // A block's value starts on line 2 at the earliest.
  return mark.line > 1 ? mark : yaml::Mark{2, 0};
}

// One line of `text` from `pos`, without its line end; `next` is where the
// following line starts (text.size() at the end).
std::string_view lineAt(std::string_view text, size_t pos, size_t& next) {
  size_t end = text.find('\n', pos);
  next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line =
      text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A fence line: the marker, then nothing but blanks.
bool isFence(std::string_view line, std::string_view marker) {
  return line.starts_with(marker) && isBlank(line.substr(marker.size()));
}

std::expected<std::optional<std::string>, base::Error> textKey(const config::Node::Mapping& map,
                                                               const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->second.isNull()) return std::nullopt;
  if (auto* s = it->second.get<std::string>()) return *s;
  // A year or a version as a title is still a title.
  if (auto* i = it->second.get<int64_t>()) return std::to_string(*i);
  if (auto* i = it->second.get<base::BigInteger>()) return i->decimal();
  return std::unexpected(
      base::newError(base::format("%s must be text, not %s", key, config::kindName(it->second))));
}

std::expected<std::optional<bool>, base::Error> switchKey(const config::Node::Mapping& map,
                                                          const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->second.isNull()) return std::nullopt;
  if (auto* b = it->second.get<bool>()) return *b;
  return std::unexpected(base::newError(
      base::format("%s must be true or false, not %s", key, config::kindName(it->second))));
}

// The keys the program acts on, checked for their type; `yamlText` is read
// again only to say where a failing key stands.
std::expected<FrontMatter, base::Error> decode(config::Node node, std::string_view yamlText) {
  FrontMatter meta;
  if (node.isNull()) return meta;
  const auto* map = node.get<config::Node::Mapping>();
  if (map == nullptr) {
    yaml::Mark at = rootMark(yamlText);
    return std::unexpected(invalid(
        at.line, at.column, "",
        base::format("must be a mapping of keys to values, not %s", config::kindName(node))));
  }
  auto keyError = [&](const char* key, const base::Error& err) {
    yaml::Mark at = keyMark(yamlText, key);
    return invalid(at.line, at.column, key, err.text());
  };
  struct TextField {
    const char* key;
    std::optional<std::string> FrontMatter::*field;
  };
  static constexpr TextField kTextFields[] = {
      {"title", &FrontMatter::Title},
      {"author", &FrontMatter::Author},
      {"digest", &FrontMatter::Digest},
      {"cover", &FrontMatter::Cover},
      {"cover_media_id", &FrontMatter::CoverMediaID},
      {"source_url", &FrontMatter::SourceURL},
      {"theme", &FrontMatter::Theme},
      {"code_theme", &FrontMatter::CodeTheme},
      {"pictures", &FrontMatter::Pictures},
  };
  for (const auto& [key, field] : kTextFields) {
    auto value = textKey(*map, key);
    if (!value) return std::unexpected(keyError(key, value.error()));
    meta.*field = std::move(*value);
  }
  struct SwitchField {
    const char* key;
    std::optional<bool> FrontMatter::*field;
  };
  static constexpr SwitchField kSwitchFields[] = {
      {"footnotes", &FrontMatter::Footnotes},
      {"containers", &FrontMatter::Containers},
      {"darkmode", &FrontMatter::DarkMode},
      {"captions", &FrontMatter::Captions},
      {"math", &FrontMatter::Math},
      {"diagrams", &FrontMatter::Diagrams},
      {"line_numbers", &FrontMatter::LineNumbers},
      {"code_window", &FrontMatter::CodeWindow},
  };
  for (const auto& [key, field] : kSwitchFields) {
    auto value = switchKey(*map, key);
    if (!value) return std::unexpected(keyError(key, value.error()));
    meta.*field = *value;
  }
  meta.All = std::move(node);
  return meta;
}

}  // namespace

std::expected<SplitArticle, base::Error> splitFrontMatter(std::string_view markdown) {
  if (markdown.starts_with(kByteOrderMark)) markdown.remove_prefix(kByteOrderMark.size());

  SplitArticle split;
  size_t second = 0;
  std::string_view first = lineAt(markdown, 0, second);
  size_t afterSecond = 0;
  if (!isFence(first, "---") || second >= markdown.size() ||
      isBlank(lineAt(markdown, second, afterSecond))) {
    split.Body = std::string(markdown);
    return split;
  }

  // The YAML text keeps a blank line for the opening fence, so the parser's
  // line numbers are the article's own.
  for (size_t pos = second, next = 0; pos < markdown.size(); pos = next) {
    std::string_view line = lineAt(markdown, pos, next);
    if (!isFence(line, "---") && !isFence(line, "...")) continue;
    std::string yaml = "\n" + std::string(markdown.substr(second, pos - second));
    auto node = config::parseYaml(yaml);
    if (!node) {
      // The reader's text starts with the position; the record keeps it too.
      const auto* read = node.error().find<yaml::ReadError>();
      yaml::Mark at = read != nullptr ? read->mark : yaml::Mark{};
      std::string what = node.error().text();
      std::string prefix = at.prefix();
      if (!prefix.empty() && what.starts_with(prefix)) what.erase(0, prefix.size());
      std::string key = read != nullptr && read->problem == yaml::Problem::kDuplicateKey
                            ? read->subject
                            : std::string();
      return std::unexpected(invalid(at.line, at.column, std::move(key), what));
    }
    auto meta = decode(std::move(*node), yaml);
    if (!meta) return std::unexpected(meta.error());
    split.HasFrontMatter = true;
    split.Meta = std::move(*meta);
    split.Body = std::string(markdown.substr(next));
    split.BodyLine =
        1 + static_cast<int>(std::count(markdown.begin(), markdown.begin() + next, '\n'));
    return split;
  }
  return std::unexpected(
      invalid(1, 0, "", "the block that opens with --- is not closed by a --- or ... line"));
}

}  // namespace quillo::convert
