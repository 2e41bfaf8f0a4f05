/*
 * Describes each MCP tool as a table of arguments, turns that table into the tools/list answer,
 * and turns a call's JSON arguments into a command line. buildTools builds the table once, and
 * tools() caches it. toolList renders each tool with a JSON Schema built by inputSchema and
 * argSchema, an output schema looked up by the command path when asked for, and hint annotations.
 * toolCommand checks a call against the same Arg fields (unknown names, types, ranges, choices,
 * required and exactly-one groups) and emits words, flags, --stdin text and positionals after
 * "--". Because schema and checks read the same fields, changing an Arg changes both what clients
 * are told and what is accepted.
 */
#include "mcp/tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "article/switches.h"
#include "schema/command_schemas.h"
#include "schema/json_value.h"

namespace quillo::mcp {
namespace {

using Json = nlohmann::ordered_json;

// The JSON type that is both advertised in the schema and required of the value.
enum class Kind { kString, kBool, kInteger };
// Where an argument goes on the command line.
enum class Place {
  kFlag,        // --flag=value; a boolean adds --flag when true
  kPositional,  // after "--", so that a value beginning with '-' stays a word
  kStdin,       // the command's standard input, with --stdin
  kConfirm,     // must be true; becomes --yes
};

// A tool's args are walked in order, so their order in the table is the order of flags and of
// positionals on the command line.
struct Arg {
  std::string name;
  Kind kind;
  Place place;
  std::string flag;  // for kFlag
  std::string description;
  bool required = false;
  // Both bounds default to 0, so an integer built without them has no range in the schema and no
  // range check.
  int64_t min = 0;
  int64_t max = 0;  // integers: the range, when max > min
  // An integer's value when the argument is left out, where the tool's
  // default differs from the command's.
  std::optional<int64_t> fallback = std::nullopt;
  // Booleans: false is said too (--flag=false), for a switch whose default
  // lies elsewhere (the theme's).
  bool saysFalse = false;
  // A file or folder: a leading "~/" is the home folder, since no shell
  // stands between the client and the command to expand it.
  bool isPath = false;
  // Strings: the only values accepted, listed in the schema.
  std::vector<std::string> choices = {};
};

// What a call does to the world, as the tool's annotations tell a client.
struct Hints {
  bool readOnly = false;
  bool destructive = false;
  bool idempotent = false;
  bool openWorld = false;  // talks to WeChat
};

// The words are the command path and the first words of every command line built, for example
// {"wechat", "draft", "create"}. The exactlyOne names are looked up in the given arguments.
struct Tool {
  const char* name;
  const char* title;
  const char* description;
  std::vector<std::string> words;
  std::vector<Arg> args;
  // Arguments of which exactly one must be given.
  std::vector<std::string> exactlyOne;
  Hints hints;
};

// These helpers leave required false, min and max 0, and no fallback.
Arg str(const char* name, const char* flag, const char* description) {
  return Arg{name, Kind::kString, Place::kFlag, flag, description};
}
Arg boolean(const char* name, const char* flag, const char* description) {
  return Arg{name, Kind::kBool, Place::kFlag, flag, description};
}
// Every path but the Markdown's own images is relative to the server's
// working directory.
Arg path(const char* name, const char* flag, const std::string& description) {
  // The note about relative paths and ~ is appended to every path's description, and isPath makes
  // toolCommand expand a leading ~.
  Arg arg{name, Kind::kString, Place::kFlag, flag,
          description + " Relative to the server's working directory; ~ is the home folder."};
  arg.isPath = true;
  return arg;
}
Arg positional(const char* name, const char* description, bool required) {
  // No flag is given, because the value goes after "--" rather than behind a flag.
  return Arg{name, Kind::kString, Place::kPositional, "", description, required};
}

// What a draft is made from, shared by create and update.
std::vector<Arg> articleArgs() {
  // Nothing here enforces choosing one of markdown_file, markdown and html_file; the exactlyOne
  // list of create_draft and update_draft does.
  return {
      path("markdown_file", "markdown-file",
           "Path of the Markdown article (converted with its theme); its images are found "
           "beside it. Exactly one of markdown_file, markdown and html_file."),
      Arg{"markdown", Kind::kString, Place::kStdin, "",
          "The Markdown text itself; its local images are found in base_dir."},
      path("base_dir", "base-dir",
           "Folder of the local images and cover that the markdown text names; default: the "
           "server's working directory."),
      path("html_file", "html-file", "Path of a ready HTML article, sent as it is."),
      str("title", "title",
          "Article title. May be left out for Markdown whose front matter or first level-one "
          "heading gives one."),
      str("theme", "theme",
          "Theme name for Markdown (see list_themes); default: front matter, "
          "else the configured default."),
      str("author", "author", "Author; default: front matter, else the configured default."),
      str("digest", "digest", "Digest; default: front matter, else taken from the text."),
      path("cover", "cover", "Path of a local cover image to upload."),
      str("cover_media_id", "cover-media-id", "Media ID of a cover already in the account."),
      str("source_url", "source-url", "The 'read more' link (content_source_url)."),
      boolean("no_upload_images", "no-upload-images",
              "Leave the body's local images alone instead of uploading them."),
      boolean("allow_private_images", "allow-private-images",
              "Let remote images come from loopback and private network addresses (an "
              "intranet's image server); refused by default."),
      boolean("dry_run", "dry-run",
              "Convert and check everything, send nothing: answers with what would be uploaded."),
      boolean("no_verify", "no-verify",
              "Skip reading the draft back; by default what WeChat stored is compared with what "
              "was sent and every difference is a warning."),
  };
}

// The conversion switches, as every tool that converts an article takes
// them, but those whose keys `omit` names.
std::vector<Arg> withSwitchArgs(std::vector<Arg> args,
                                std::initializer_list<std::string_view> omit = {}) {
  // A kText switch becomes a string argument and every other kind a boolean. A kEitherWay switch
  // also says false, and the switch's Values become the accepted choices (none when Values is
  // empty).
  for (const article::Switch& s : article::switches()) {
    // Matched on the switch's Key; preview_article uses this to leave out "darkmode".
    if (std::find(omit.begin(), omit.end(), s.Key) != omit.end()) continue;
    const Kind kind = s.Kind == article::SwitchKind::kText ? Kind::kString : Kind::kBool;
    Arg arg{article::argumentName(s), kind, Place::kFlag, article::flagName(s),
            std::string(s.Description)};
    arg.saysFalse = s.Kind == article::SwitchKind::kEitherWay;
    arg.choices.assign(s.Values.begin(), s.Values.end());
    args.push_back(std::move(arg));
  }
  return args;
}

// Tools are listed in tools/list in the order they are pushed here.
std::vector<Tool> buildTools() {
  std::vector<Tool> tools;
  tools.push_back(Tool{
      "convert_markdown",
      "Convert Markdown to WeChat HTML",
      "Converts one Markdown article into an HTML fragment the WeChat editor accepts: every "
      "style inlined from the theme, links as numbered references, dark-mode colours. Give the "
      "article as a file path or as text. Answers with the HTML (or the file written), title, "
      "digest and image list.",
      {"wechat", "convert"},
      withSwitchArgs(
          {path("path", "input",
                "Path of the Markdown file; its images are found beside it. Exactly one of path "
                "and markdown."),
           Arg{"markdown", Kind::kString, Place::kStdin, "", "The Markdown text itself."},
           str("theme", "theme",
               "Theme name (see list_themes); default: front matter, else the configured default."),
           path("output_path", "output",
                "Write the HTML to this file and leave it out of the answer.")}),
      {"path", "markdown"},
      Hints{.idempotent = true}});
  tools.push_back(Tool{
      "preview_article",
      "Write a phone preview page",
      "Converts an article and writes one self-contained HTML page showing it as a phone reader "
      "sees it (light and dark), optionally with a PNG screenshot (needs chromium).",
      {"wechat", "preview"},
      withSwitchArgs(
          {path("path", "input",
                "Path of the Markdown file; its images are found beside it. Exactly one of path "
                "and markdown."),
           Arg{"markdown", Kind::kString, Place::kStdin, "",
               "The Markdown text itself (output_path is then required)."},
           path("output_path", "output",
                "Where to write the page; default: beside the input, <name>.preview.html."),
           str("theme", "theme", "Theme name (see list_themes)."),
           path("png_path", "png", "Also write a 375x812 screenshot here.")},
          {"darkmode"}),
      {"path", "markdown"},
      Hints{.idempotent = true}});
  tools.push_back(Tool{"list_themes",
                       "List themes",
                       "Lists the themes the theme argument accepts, with descriptions, where each "
                       "comes from and which is the default.",
                       {"wechat", "themes"},
                       {},
                       {},
                       Hints{.readOnly = true, .idempotent = true}});
  tools.push_back(Tool{"show_theme",
                       "Show one theme",
                       "Answers with one theme's YAML text, a starting point for an override file.",
                       {"wechat", "themes", "show"},
                       {positional("name", "Theme name, as list_themes shows it.", true)},
                       {},
                       Hints{.readOnly = true, .idempotent = true}});
  // The article arguments come first, then the switches, then update_existing.
  std::vector<Arg> createArgs = withSwitchArgs(articleArgs());
  createArgs.push_back(boolean(
      "update_existing", "update-existing",
      "Replace the newest draft with the same title instead of adding one (safe retries)."));
  tools.push_back(Tool{
      "create_draft",
      "Create a WeChat draft",
      "Creates a draft in the WeChat account from a Markdown or HTML file: converts it, uploads "
      "its local images and the cover, and submits the draft. dry_run checks everything without "
      "sending. Sends progress notifications for uploads when given a progress token.",
      {"wechat", "draft", "create"},
      std::move(createArgs),
      {"markdown_file", "markdown", "html_file"},
      Hints{.openWorld = true}});
  std::vector<Arg> updateArgs = withSwitchArgs(articleArgs());
  // Put at the front of the list, though as a positional it still lands after "--" behind every
  // flag.
  updateArgs.insert(updateArgs.begin(), positional("media_id", "Media ID of the draft.", true));
  tools.push_back(Tool{"update_draft",
                       "Update a WeChat draft",
                       "Replaces the article of an existing draft in place, from a Markdown or "
                       "HTML file, uploading images as create_draft does.",
                       {"wechat", "draft", "update"},
                       std::move(updateArgs),
                       {"markdown_file", "markdown", "html_file"},
                       Hints{.destructive = true, .idempotent = true, .openWorld = true}});
  tools.push_back(
      Tool{"list_drafts",
           "List WeChat drafts",
           "Lists the account's drafts, newest first: media ID, title, update time, articles.",
           {"wechat", "draft", "list"},
           {Arg{"offset", Kind::kInteger, Place::kFlag, "offset", "First draft to list (0-based).",
                false, 0, INT32_MAX},
            Arg{"count", Kind::kInteger, Place::kFlag, "count",
                "Drafts per page (1-20, default 20).", false, 1, 20},
            boolean("all", "all", "Walk every page."),
            boolean("with_content", "with-content", "Include each article's HTML.")},
           {},
           Hints{.readOnly = true, .idempotent = true, .openWorld = true}});
  tools.push_back(Tool{"get_draft",
                       "Get a WeChat draft",
                       "Answers with every article of one draft, HTML included.",
                       {"wechat", "draft", "get"},
                       {positional("media_id", "Media ID of the draft.", true)},
                       {},
                       Hints{.readOnly = true, .idempotent = true, .openWorld = true}});
  tools.push_back(Tool{"delete_draft",
                       "Delete a WeChat draft",
                       "Deletes a draft. This cannot be undone: confirm must be true.",
                       {"wechat", "draft", "delete"},
                       {positional("media_id", "Media ID of the draft.", true),
                        Arg{"confirm", Kind::kBool, Place::kConfirm, "",
                            "Must be true: deleting a draft cannot be undone.", true}},
                       {},
                       Hints{.destructive = true, .idempotent = true, .openWorld = true}});
  tools.push_back(Tool{
      "publish_draft",
      "Publish a WeChat draft",
      "Submits a draft for publication: the article becomes public to every reader and this "
      "cannot be undone (only deleted afterwards). With wait, follows it until WeChat decides or "
      "timeout_seconds pass, sending a progress notification per status check when given a "
      "progress token; each names the publish_id. publish_id follows an earlier submission "
      "without submitting again: when an answer says finished: false, or a wait was cut "
      "short, call publish_draft again with its publish_id, never with the media_id.",
      {"wechat", "publish"},
      {positional("media_id",
                  "Media ID of the draft to publish. Exactly one of media_id and "
                  "publish_id.",
                  false),
       str("publish_id", "publish-id", "Follow this earlier publication instead (implies wait)."),
       boolean("wait", "wait", "Wait for the outcome."),
       // Below the minute after which clients commonly give up on a call.
       Arg{"timeout_seconds", Kind::kInteger, Place::kFlag, "timeout",
           "Longest wait in seconds (1-3600, default 45).", false, 1, 3600, 45}},
      {"media_id", "publish_id"},
      Hints{.destructive = true, .openWorld = true}});
  tools.push_back(Tool{
      "check_account",
      "Check the WeChat account",
      "Says what the account can do before anything is sent, changing nothing: whether its "
      "credentials give a token, whether this machine is on the IP allow-list (else the address "
      "to add), whether it may publish through the API (unverified and personal accounts may "
      "not: their drafts are published by hand) and how many drafts it holds.",
      {"wechat", "account"},
      {},
      {},
      Hints{.readOnly = true, .idempotent = true, .openWorld = true}});
  tools.push_back(Tool{
      "send_preview",
      "Send a draft preview to a phone",
      "Sends a draft to one reviewer's WeChat as a preview, so that a person reads it on the "
      "phone before it is published. Needs a verified account; at most 100 a day.",
      {"wechat", "draft", "preview"},
      {positional("media_id", "Media ID of the draft.", true),
       str("to_wechat_id", "to-wechat-id",
           "The reviewer's WeChat ID. Exactly one of to_wechat_id and to_openid."),
       str("to_openid", "to-openid", "The reviewer's OpenID for this account.")},
      {"to_wechat_id", "to_openid"},
      Hints{.openWorld = true}});
  return tools;
}

const std::vector<Tool>& tools() {
  // A function-local static is built once, even with several threads, so the Tool pointers
  // findTool returns stay valid for the life of the process.
  static const std::vector<Tool> all = buildTools();
  return all;
}

// A linear search by exact name; returns nullptr for a name that is not in the table.
const Tool* findTool(std::string_view name) {
  for (const Tool& t : tools()) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

std::string commandPath(const Tool& tool) {
  std::string path;
  // The words are joined by single spaces: "wechat draft list". This string is used both as the
  // schema lookup key and as schemaCommand.
  for (const std::string& w : tool.words) path += (path.empty() ? "" : " ") + w;
  return path;
}

Json argSchema(const Arg& arg) {
  Json j;
  switch (arg.kind) {
    case Kind::kString:
      j["type"] = "string";
      // An enum is advertised only when the argument has choices.
      if (!arg.choices.empty()) j["enum"] = arg.choices;
      break;
    case Kind::kBool:
      j["type"] = "boolean";
      break;
    case Kind::kInteger:
      j["type"] = "integer";
      // This is the same max > min test that toolCommand uses, so the advertised range and the
      // checked range agree.
      if (arg.max > arg.min) {
        j["minimum"] = arg.min;
        j["maximum"] = arg.max;
      }
      break;
  }
  // The schema tells clients that a confirmation argument only accepts true.
  if (arg.place == Place::kConfirm) j["const"] = true;
  if (arg.fallback) j["default"] = *arg.fallback;
  j["description"] = arg.description;
  return j;
}

Json inputSchema(const Tool& tool) {
  Json props = Json::object();
  Json required = Json::array();
  for (const Arg& arg : tool.args) {
    props[arg.name] = argSchema(arg);
    if (arg.required) required.push_back(arg.name);
  }
  Json j{{"type", "object"}, {"properties", std::move(props)}};
  // The required key is left out entirely when no argument is required.
  if (!required.empty()) j["required"] = std::move(required);
  // This matches toolCommand, which refuses any name not in the table.
  j["additionalProperties"] = false;
  return j;
}

ArgumentError argError(const std::string& name, std::string message) {
  return ArgumentError{std::move(message), name};
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kString:
      return "a string";
    case Kind::kBool:
      return "a boolean";
    case Kind::kInteger:
      return "an integer";
  }
  return "";
}

bool hasKind(const nlohmann::json& value, Kind kind) {
  switch (kind) {
    case Kind::kString:
      return value.is_string();
    case Kind::kBool:
      return value.is_boolean();
    case Kind::kInteger:
      // Only JSON integers, signed or unsigned, pass; 3.0 parses as a float and is refused.
      return value.is_number_integer();
  }
  return false;
}

std::string choiceList(const std::vector<std::string>& choices) {
  std::string list;
  for (size_t i = 0; i < choices.size(); ++i) {
    // Choices {a, b, c} become "a, b or c", {a, b} becomes "a or b", and a single choice stands
    // alone.
    list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  }
  return list;
}

// "~" and "~/…" name the home folder; "~user" stays as written.
std::string withHome(const std::string& path) {
  // Only "~" and paths starting with "~/" are expanded. If HOME is unset or empty, the path is
  // returned unchanged.
  if (path != "~" && !path.starts_with("~/")) return path;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return path;
  // substr(1) keeps the slash, so with HOME "/h" the path "~/a" becomes "/h/a" and "~" becomes
  // "/h".
  return std::string(home) + path.substr(1);
}

}  // namespace

output::Value toolList(bool withOutputSchema) {
  Json list = Json::array();
  for (const Tool& tool : tools()) {
    Json j{{"name", tool.name},
           {"title", tool.title},
           {"description", tool.description},
           {"inputSchema", inputSchema(tool)}};
    if (withOutputSchema) {
      // The output schema is added only when asked for and when a schema exists for the command
      // path.
      const schema::CommandSchema* out = schema::findCommandSchema(commandPath(tool));
      if (out != nullptr) j["outputSchema"] = out->data;
    }
    j["annotations"] = Json{{"title", tool.title},
                            {"readOnlyHint", tool.hints.readOnly},
                            {"destructiveHint", tool.hints.destructive},
                            {"idempotentHint", tool.hints.idempotent},
                            {"openWorldHint", tool.hints.openWorld}};
    list.push_back(std::move(j));
  }
  // The result is built as JSON and converted to an output::Value under the key "tools".
  return schema::jsonToValue(Json{{"tools", std::move(list)}});
}

bool knownTool(const std::string& name) { return findTool(name) != nullptr; }

std::expected<ToolCommand, ArgumentError> toolCommand(const std::string& name,
                                                      const nlohmann::json& arguments) {
  // Expects a name that knownTool accepts; the result of findTool is used without a check.
  const Tool& tool = *findTool(name);
  // Null arguments count as an empty object; any other value that is not an object is refused.
  if (!arguments.is_null() && !arguments.is_object()) {
    return std::unexpected(argError("arguments", "argument \"arguments\" must be an object"));
  }
  const nlohmann::json given = arguments.is_null() ? nlohmann::json::object() : arguments;
  // Unknown names are refused before any other check, so a misspelt argument is reported even when
  // a required one is also missing.
  for (const auto& [key, value] : given.items()) {
    bool known = false;
    for (const Arg& arg : tool.args) known = known || key == arg.name;
    if (!known) return std::unexpected(argError(key, "unknown argument \"" + key + "\""));
  }
  ToolCommand command;
  command.schemaCommand = commandPath(tool);
  command.args = tool.words;
  std::vector<std::string> positionals;
  // Arguments are checked in table order and the first failure is returned. A null value counts as
  // left out.
  for (const Arg& arg : tool.args) {
    const std::string argName = arg.name;
    auto it = given.find(argName);
    if (it == given.end() || it->is_null()) {
      if (arg.required) {
        return std::unexpected(argError(argName, "argument \"" + argName + "\" is required"));
      }
      // Only a left-out argument with a fallback is emitted with it: timeout_seconds absent gives
      // "--timeout=45".
      if (arg.fallback) {
        command.args.push_back(std::string("--") + arg.flag + "=" + std::to_string(*arg.fallback));
      }
      continue;
    }
    const nlohmann::json& value = *it;
    if (!hasKind(value, arg.kind)) {
      return std::unexpected(
          argError(argName, "argument \"" + argName + "\" must be " + kindName(arg.kind)));
    }
    switch (arg.place) {
      case Place::kConfirm:
        // A confirmation given as false is refused rather than ignored, so a destructive command
        // never runs without --yes.
        if (!value.get<bool>()) {
          return std::unexpected(argError(
              argName, "argument \"" + argName + "\" must be true: this cannot be undone"));
        }
        command.args.push_back("--yes");
        break;
      case Place::kStdin:
        // The text goes to standard input and --stdin tells the command to read it.
        command.stdinText = value.get<std::string>();
        command.args.push_back("--stdin");
        break;
      case Place::kPositional:
        positionals.push_back(value.get<std::string>());
        break;
      case Place::kFlag:
        if (arg.kind == Kind::kBool) {
          if (value.get<bool>()) {
            command.args.push_back(std::string("--") + arg.flag);
          } else if (arg.saysFalse) {
            command.args.push_back(std::string("--") + arg.flag + "=false");
          }
        } else if (arg.kind == Kind::kInteger) {
          int64_t n = value.get<int64_t>();
          // The range is checked only when max > min: count 25 gives "argument \"count\" must be
          // from 1 to 20".
          if (arg.max > arg.min && (n < arg.min || n > arg.max)) {
            return std::unexpected(argError(argName, "argument \"" + argName + "\" must be from " +
                                                         std::to_string(arg.min) + " to " +
                                                         std::to_string(arg.max)));
          }
          command.args.push_back(std::string("--") + arg.flag + "=" + std::to_string(n));
        } else {
          const std::string text = value.get<std::string>();
          if (!arg.choices.empty() &&
              std::find(arg.choices.begin(), arg.choices.end(), text) == arg.choices.end()) {
            return std::unexpected(
                argError(argName, "argument \"" + argName + "\" must be one of " +
                                      choiceList(arg.choices)));
          }
          // Only path arguments get ~ expanded; any other string is passed exactly as given.
          command.args.push_back(std::string("--") + arg.flag + "=" +
                                 (arg.isPath ? withHome(text) : text));
        }
        break;
    }
  }
  // Presence means given and not null. With both path and markdown given, the count is 2 and the
  // error, named after the first member, reads "exactly one of the arguments \"path\" or
  // \"markdown\" is required".
  if (!tool.exactlyOne.empty()) {
    size_t present = 0;
    std::string names;
    for (const std::string& n : tool.exactlyOne) {
      auto it = given.find(n);
      present += it != given.end() && !it->is_null() ? 1 : 0;
      names += (names.empty() ? "\"" : " or \"") + n + "\"";
    }
    if (present != 1) {
      return std::unexpected(argError(tool.exactlyOne.front(),
                                      "exactly one of the arguments " + names + " is required"));
    }
  }
  // "--" is added only when there are positionals, and after every flag. So delete_draft with
  // media_id "M" and confirm true gives wechat draft delete --yes -- M.
  if (!positionals.empty()) {
    command.args.push_back("--");
    for (std::string& p : positionals) command.args.push_back(std::move(p));
  }
  return command;
}

}  // namespace quillo::mcp
