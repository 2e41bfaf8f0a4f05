/*
 * Builds, once per run, the JSON Schema describing the data member of each command's envelope,
 * paired with the command's path such as "wechat draft list". Small helpers make typed leaf
 * schemas, string enumerations, arrays and closed objects. object lists its members in the order
 * given, marks the required ones and forbids any others. build adds the commands in a fixed order,
 * commandSchemas keeps the result in a function-local static, and findCommandSchema scans it for
 * an exact path.
 */
#include "schema/command_schemas.h"

#include <initializer_list>
#include <utility>

namespace quillo::schema {
namespace {

using Json = nlohmann::ordered_json;

// Every leaf schema carries a type and a description and nothing else, so it constrains only the
// type.
Json typed(const char* type, const char* description) {
  return Json{{"type", type}, {"description", description}};
}
Json text(const char* description) { return typed("string", description); }
Json flag(const char* description) { return typed("boolean", description); }
// JSON Schema's integer, not number, so a count with a fractional part fails.
Json whole(const char* description) { return typed("integer", description); }
// The enum holds exactly the values given; an empty string in the list, as in title_source, is an
// allowed value like any other.
Json oneOfTexts(std::initializer_list<const char*> values, const char* description) {
  Json j = text(description);
  j["enum"] = Json::array();
  for (const char* v : values) j["enum"].push_back(v);
  return j;
}
// items is the schema every element must match; the list itself may be empty.
Json listOf(Json items, const char* description) {
  return Json{{"type", "array"}, {"description", description}, {"items", std::move(items)}};
}
// Elements carry a type but no description of their own.
Json texts(const char* description) { return listOf(Json{{"type", "string"}}, description); }
// Any JSON value: what a YAML file held.
Json anything(const char* description) { return Json{{"description", description}}; }

// An object with exactly these members; `required` are always present, the
// others only in the cases their descriptions name.
Json object(const char* description, std::initializer_list<std::pair<const char*, Json>> members,
            std::initializer_list<const char*> required) {
  // Members keep the order given, since ordered_json preserves insertion order; a repeated name
  // leaves one member holding the later schema.
  Json props = Json::object();
  for (const auto& [name, schema] : members) props[name] = schema;
  Json req = Json::array();
  for (const char* name : required) req.push_back(name);
  // additionalProperties false makes data with any member not listed here fail, so every member a
  // command may emit must be listed, optional or not.
  return Json{{"type", "object"},
              {"description", description},
              {"properties", std::move(props)},
              {"required", std::move(req)},
              {"additionalProperties", false}};
}

// No properties and no additionalProperties, so any keys with any values pass; this is what lets
// unknown front-matter keys through.
Json frontMatter() {
  return Json{{"type", "object"},
              {"description",
               "every key of the article's front matter as written, unknown keys included; {} "
               "when it has none"}};
}

// content is always a listed member but becomes required only with withContent: draft get passes
// true and draft list passes false, so listed articles may omit it.
Json storedArticle(bool withContent) {
  Json a = object("one article of a stored draft",
                  {{"title", text("title")},
                   {"author", text("author; empty when none")},
                   {"digest", text("digest; empty when none")},
                   {"thumb_media_id", text("media ID of the cover image")},
                   {"content_source_url", text("the 'read more' link; empty when none")},
                   {"url", text("WeChat's preview URL of the article")},
                   {"content", text("the article's HTML (get, or list with with_content)")}},
                  {"title", "author", "digest", "thumb_media_id", "content_source_url", "url"});
  if (withContent) a["required"].push_back("content");
  return a;
}

// What create and update answer: the report of the article sent (or, in a
// dry run, of what would be sent).
Json draftReport(const char* description, bool created) {
  // Shared by draft create and draft update; only the eight names in the required list must
  // appear, and the dry-run members and verified appear only in their cases.
  Json j = object(
      description,
      {{"media_id", text("media ID of the draft; empty in a dry run of create")},
       {"title", text("the title sent")},
       {"title_source",
        oneOfTexts({"flag", "front_matter", "heading", ""},
                   "where the title came from; empty for an HTML article given its title by flag")},
       {"digest", text("the digest sent; may be empty")},
       {"thumb_media_id", text("media ID of the cover sent; may be empty")},
       {"uploaded_images", listOf(object("one distinct image source of the body",
                                         {{"source", text("the src as written in the article")},
                                          {"wechat_url", text("WeChat's URL of the uploaded copy")},
                                          {"skipped", flag("true when the image was not uploaded")},
                                          {"reason", text("why it was skipped")}},
                                         {"source", "skipped"}),
                                  "the body's images and what became of each")},
       {"warnings", texts("what was left out or changed on the way")},
       {"meta", frontMatter()},
       {"cover_source", text("the body image that became the cover, when one did")},
       {"dry_run", flag("present (true) only for a dry run: nothing was sent")},
       {"would_upload",
        listOf(object("an image a dry run would send",
                      {{"source", text("the src as written")},
                       {"route", text("how it would travel: content_image, material, download, "
                                      "keep or skip")},
                       {"format", text("the format its bytes show")},
                       {"bytes", whole("its size in bytes")},
                       {"note", text("why it is handled this way")}},
                      {"source", "route"}),
               "dry run only: the images that would be uploaded")},
       {"content_bytes", whole("dry run only: the body's size in bytes")},
       {"content_chars", whole("dry run only: the body's length in characters")},
       {"verified", flag("not in a dry run: whether the draft was read back and compared with "
                         "what was sent (false with --no-verify or when the reading failed; "
                         "differences are warnings)")},
       {"updated", flag("true when an existing draft was replaced")}},
      {"media_id", "title", "title_source", "digest", "thumb_media_id", "uploaded_images",
       "warnings", "updated"});
  // Only create's schema lists created; update's object, being closed, rejects data that carries
  // it.
  if (created) {
    j["properties"]["created"] = flag(
        "true when a new draft was added (not a dry run, not an "
        "update)");
    j["required"].push_back("created");
  }
  return j;
}

Json themeSource() {
  return oneOfTexts({"builtin", "file"}, "built into quillo, or an override file");
}

// The order of the add calls is the order of commandSchemas and of the search in
// findCommandSchema; each command path is added once.
std::vector<CommandSchema> build() {
  std::vector<CommandSchema> all;
  // Captures the list by reference, so every call appends to the same vector that build returns.
  auto add = [&all](const char* command, Json schema) {
    all.push_back(CommandSchema{command, std::move(schema)});
  };
  // All four members are required; the descriptions fix their spelling, but the schema checks only
  // that each is a string.
  add("version", object("the build of quillo",
                        {{"name", text("always quillo")},
                         {"version", text("release version")},
                         {"commit", text("7 hex digits of the commit built, or unknown")},
                         {"date", text("build time, RFC 3339 UTC")}},
                        {"name", "version", "commit", "date"}));
  // note is the one optional member; path, created and created_files must appear even when nothing
  // was written.
  add("init", object("the configuration file init wrote",
                     {{"path", text("the configuration file")},
                      {"created", flag("false when it existed and --force was not given")},
                      {"created_files", texts("the files written")},
                      {"note", text("why nothing was written")}},
                     {"path", "created", "created_files"}));
  // loaded_files is optional, appearing only when some configuration files were read.
  add("config path",
      object("where the user configuration lives",
             {{"path", text("the user configuration file")},
              {"exists", flag("whether it exists")},
              {"loaded_files", texts("the configuration files read, when any were")}},
             {"path", "exists"}));
  // value has no type, so a string, number, list, map or null all pass.
  add("config get",
      object("one configuration key; secrets masked",
             {{"key", text("the dotted key")}, {"value", anything("its value; null when not set")}},
             {"key", "value"}));
  // warnings may be absent; key, updated and path must appear.
  add("config set", object("a key written to a configuration file",
                           {{"key", text("the dotted key")},
                            {"updated", flag("always true")},
                            {"path", text("the file written")},
                            {"warnings", texts("unknown keys, with a suggestion where one is "
                                               "close; present only when there is one")}},
                           {"key", "updated", "path"}));
  // Both nested objects are closed and list every member as required, so a missing or extra
  // setting fails at either level.
  add("config list",
      object("the merged configuration; secrets masked",
             {{"wechat",
               object("WeChat settings",
                      {{"app_id", text("app ID")},
                       {"app_secret", text("app secret, masked")},
                       {"access_token", text("fixed access token, masked")},
                       {"default_author", text("default author")},
                       {"default_theme", text("default theme")}},
                      {"app_id", "app_secret", "access_token", "default_author", "default_theme"})},
              {"output",
               object("output settings",
                      {{"pretty", flag("pretty envelopes")}, {"quiet", flag("quiet logging")}},
                      {"pretty", "quiet"})}},
             {"wechat", "output"}));
  // html, output and html_path are all optional; nothing in the schema ties which of them appears
  // to whether an output file was asked for.
  add("wechat convert",
      object("one Markdown article converted to WeChat-ready HTML",
             {{"input", text("the input path, or <stdin>")},
              {"title", text("title: front matter, else the first level-one heading")},
              {"digest", text("digest: front matter, else from the text")},
              {"theme", text("the theme used")},
              {"images", texts("image sources in document order")},
              {"warnings", texts("what the conversion changed or could not do")},
              {"meta", frontMatter()},
              {"html", text("the HTML fragment, when no output file was asked for")},
              {"output", text("the HTML file written, when one was asked for")},
              {"html_path", text("the same path as output")}},
             {"input", "title", "digest", "theme", "images", "warnings", "meta"}));
  // themeList is not added on its own; it becomes one branch of the wechat themes anyOf.
  Json themeList =
      object("the themes --theme accepts",
             {{"default", text("the configured default theme")},
              {"themes", listOf(object("one theme",
                                       {{"name", text("its name, as --theme takes it")},
                                        {"default", flag("whether it is the default")},
                                        {"source", themeSource()},
                                        {"path", text("the override file, for source file")},
                                        {"description", text("what it looks like")},
                                        {"error", text("why the theme cannot be used now")}},
                                       {"name", "default"}),
                                "built-in themes and override files, by name")},
              {"code_themes", texts("the code palettes --code-theme takes, sorted")}},
             {"default", "themes", "code_themes"});
  // The gallery form: both members required, nothing else allowed.
  Json gallery = object("the gallery page written with --gallery",
                        {{"gallery", text("the page written")},
                         {"gallery_themes", texts("the themes the page shows, by name")}},
                        {"gallery", "gallery_themes"});
  // Each branch is closed, so data must fit one form whole: an object with both default and
  // gallery matches neither branch and fails.
  add("wechat themes", Json{{"type", "object"},
                            {"description", "the theme list, or the gallery page with --gallery"},
                            {"anyOf", Json::array({std::move(themeList), std::move(gallery)})}});
  // Only name and source are required, so both the printed form and the written form fit this one
  // closed object.
  add("wechat themes show",
      object("one theme's YAML text, or the file it was written to",
             {{"name", text("the theme")},
              {"yaml", text("the theme file's text, a starting point for an override (without "
                            "--output)")},
              {"source", themeSource()},
              {"path", text("the override file, for source file")},
              {"output", text("the file the YAML was written to (with --output)")},
              {"bytes", whole("the bytes written (with --output)")},
              {"replaced", flag("whether an existing file was replaced (with --output --force)")}},
             {"name", "source"}));
  // png_path is the only optional member.
  add("wechat preview",
      object("a phone-width preview page written to a file",
             {{"input", text("the input path, or <stdin>")},
              {"html_path", text("the preview page written")},
              {"title", text("the article's title")},
              {"theme", text("the theme used")},
              {"warnings", texts("what the conversion or the page could not do")},
              {"meta", frontMatter()},
              {"png_path", text("the screenshot written, when one was asked for")}},
             {"input", "html_path", "title", "theme", "warnings", "meta"}));
  // true adds the required created member that update's schema lacks.
  add("wechat draft create", draftReport("the draft created (or what a dry run would send)", true));
  // Each draft's articles use storedArticle(false), so content may be absent there but is allowed
  // when present.
  add("wechat draft list",
      object("a page of the account's drafts, newest first",
             {{"total_count", whole("drafts in the account")},
              {"offset", whole("the first draft listed")},
              {"item_count", whole("drafts listed here")},
              {"drafts", listOf(object("one draft",
                                       {{"media_id", text("its media ID")},
                                        {"title", text("title of its first article")},
                                        {"update_time", whole("last change, seconds since 1970")},
                                        {"articles", listOf(storedArticle(false), "its articles")}},
                                       {"media_id", "title", "update_time", "articles"}),
                                "the drafts")},
              {"warnings", texts("what the listing left out, such as a list cut at its cap")}},
             {"total_count", "offset", "item_count", "drafts", "warnings"}));
  // Here articles use storedArticle(true), so each must carry content.
  add("wechat draft get", object("one stored draft",
                                 {{"media_id", text("its media ID")},
                                  {"articles", listOf(storedArticle(true), "its articles")}},
                                 {"media_id", "articles"}));
  add("wechat draft update",
      draftReport("the draft replaced (or what a dry run would send)", false));
  add("wechat draft delete",
      object("a deleted draft",
             {{"media_id", text("the draft deleted")}, {"deleted", flag("always true")}},
             {"media_id", "deleted"}));
  // Only publish_id, submitted and status are required; every waiting and published member is
  // optional, since the same closed object covers each outcome.
  add("wechat publish",
      object(
          "a publication submitted and, when waited for, how it ended",
          {{"media_id", text("the draft submitted, when one was")},
           {"publish_id", text("the publication, to follow it later")},
           {"submitted", flag("whether this call submitted the draft; false when it follows an "
                              "earlier publication (--publish-id, or this machine's earlier "
                              "publish of the same draft, still running or published)")},
           {"status", text("submitted (not waited for), publishing (wait ran out), or published")},
           {"publish_status", whole("WeChat's status code, when waited for")},
           {"polls", whole("status requests made, when waited for")},
           {"finished", flag("when waited for: whether the publication settled")},
           {"article_id", text("published: the article ID")},
           {"article_url", text("published: the first article's URL")},
           {"article_urls", texts("published: every article's URL")},
           {"hint", text("still publishing: how to keep following it")}},
          {"publish_id", "submitted", "status"}));
  // msg_id is required even though it may be empty; the two recipient members are both optional.
  add("wechat draft preview",
      object("a draft sent to a reviewer's WeChat as a preview",
             {{"media_id", text("the draft sent")},
              {"to_wechat_id", text("the reviewer's WeChat ID, when given")},
              {"to_openid", text("the reviewer's OpenID, when given")},
              {"sent", flag("always true")},
              {"msg_id", text("WeChat's message ID; may be empty")}},
             {"media_id", "sent", "msg_id"}));
  // token_source and ip are optional, so a run refused before any token still fits; app_id,
  // ip_allowed and can_publish must appear.
  add("wechat account",
      object("what the account can do, found with calls that change nothing",
             {{"app_id", text("the app ID checked; empty when an access token is configured")},
              {"token_source",
               oneOfTexts({"configured", "cached", "fetched"},
                          "where the access token came from; absent when WeChat refused this "
                          "machine's address before giving one")},
              {"ip_allowed", flag("whether this machine's address is on the IP allow-list")},
              {"ip", text("the refused address WeChat named, to add to the allow-list")},
              {"can_publish", flag("whether the account may publish through the API")},
              {"publish_errcode", whole("WeChat's code refusing publication, when it did")},
              {"publish_reason", text("why it may not publish, when it may not")},
              {"draft_count", whole("drafts in the account, when the address is allowed")},
              {"hint", text("what to do about what the account cannot do")}},
             {"app_id", "ip_allowed", "can_publish"}));
  // The required list is empty, so data with any subset of these three members passes; the nested
  // schemas and schema members are open objects with no properties.
  add("schema",
      object("JSON Schemas of the data of command envelopes",
             {{"schemas", Json{{"type", "object"},
                               {"description", "every command's schema, by command path"}}},
              {"command", text("the command asked for")},
              {"schema", Json{{"type", "object"}, {"description", "its schema"}}}},
             {}));
  // Called only from commandSchemas, so this runs once per run.
  return all;
}

}  // namespace

// Built on the first call and kept for the rest of the run; C++ makes this static's initialisation
// happen once even with concurrent callers, and the returned reference stays valid.
const std::vector<CommandSchema>& commandSchemas() {
  static const std::vector<CommandSchema> all = build();
  return all;
}

// A linear scan for an exact, case-sensitive match of the whole path: "wechat draft list" is
// found, while "wechat" alone or "draft list" gives nullptr.
const CommandSchema* findCommandSchema(std::string_view command) {
  for (const CommandSchema& s : commandSchemas()) {
    if (s.command == command) return &s;
  }
  // Null only when no added command matches; a caller must check before using the pointer.
  return nullptr;
}

}  // namespace quillo::schema
