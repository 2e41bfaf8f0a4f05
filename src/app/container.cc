#include "app/container.h"

#include "config/paths.h"

namespace quillo::app {

namespace {
// One per thread: `quillo mcp` runs each tool call on its own thread with
// its own container; a command-line run has only the main thread.
std::unique_ptr<Container>& currentSlot() {
  static thread_local std::unique_ptr<Container> slot;
  return slot;
}
}  // namespace

std::unique_ptr<Container> New(const std::string& configPath, bool pretty, bool quiet, bool verbose,
                               int out, int err) {
  auto c = std::make_unique<Container>();
  // 1. Logger.
  c->Logger = logging::New(quiet, verbose, err);
  // 2. Envelope writer.
  c->Output = output::NewJSONWriter(out, pretty);
  c->ConfigPath = configPath;
  // 3. Configuration. A failed load is kept for the commands that need the
  // configuration; the run goes on with the built-in defaults only.
  if (auto loaded = config::Load(configPath)) {
    c->Config = loaded->Config;
    c->ConfigLoad = std::move(*loaded);
  } else {
    c->Config = config::fallbackConfig();
    c->ConfigErr = loaded.error();
  }

  // 4. Converter.
  c->Converter = convert::NewConverter(themeOverrideDirs());

  // 5. Draft service. The client copies the credentials now: nothing later
  // in the run changes them.
  const config::WeChatConfig& w = c->Config.WeChat;
  c->WeChatClient = wechat::NewClient(wechat::Credentials{w.AppID, w.AppSecret, w.AccessToken});
  c->DraftService = wechat::NewDraftService(*c->Converter, *c->WeChatClient);

  return c;
}

std::vector<std::string> themeOverrideDirs() {
  std::vector<std::string> dirs;
  // A home directory that cannot be determined only leaves the user themes out.
  if (auto user = config::UserThemesDir()) dirs.push_back(*user);
  dirs.push_back(config::joinPath(".quillo", "themes"));
  return dirs;
}

Container* current() { return currentSlot().get(); }

void setCurrent(std::unique_ptr<Container> container) { currentSlot() = std::move(container); }

}  // namespace quillo::app
