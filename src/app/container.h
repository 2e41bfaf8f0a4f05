// The application container: the one object through which command handlers
// reach the envelope writer, the configuration, the converter and the draft
// service. Built once per run by the root command's pre-run step; building
// it never fails (a broken configuration is kept inside it).
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/logger.h"
#include "base/error.h"
#include "config/config.h"
#include "config/loader.h"
#include "convert/converter.h"
#include "output/writer.h"
#include "wechat/client.h"
#include "wechat/draft_service.h"

namespace quillo::app {

struct Container {
  std::shared_ptr<logging::Logger> Logger;
  // A JSON writer on the command's output stream.
  std::unique_ptr<output::OutputWriter> Output;

  // The file given with --config, empty when none was: quillo's own files
  // include it (config/own_files.h).
  std::string ConfigPath;

  // The loaded configuration, or the fallback when loading failed; exactly
  // one of ConfigLoad and ConfigErr is present.
  config::Config Config;
  std::optional<config::LoadResult> ConfigLoad;
  base::Error ConfigErr;

  // The one Markdown converter of the run, over the theme override
  // directories of themeOverrideDirs().
  std::unique_ptr<convert::MarkdownConverter> Converter;

  // The run's WeChat API client, with the credentials of Config as they were
  // when the container was built, and the draft service over the converter
  // and that client. Declared after what the service refers to, so it goes
  // first when the container is destroyed.
  std::unique_ptr<wechat::WeChatClient> WeChatClient;
  std::unique_ptr<wechat::DraftService> DraftService;

  // Requested when the caller gives up on the run (an MCP client cancelling
  // a tool call); waits end early on it. A command-line run never stops.
  std::stop_token Stop;
  // Requested when nobody will wait long any more (an MCP client closed its
  // input): a wait answers at once with what it knows, and unlike Stop the
  // run still answers.
  std::stop_token EndWait;
};

// Fills the container in this order: logger, output writer, configuration,
// converter, draft service. Only `pretty` decides pretty-printing. Streams
// are file descriptors.
std::unique_ptr<Container> New(const std::string& configPath, bool pretty, bool quiet, bool verbose,
                               int out, int err);

// Where user themes live, searched before the built-in ones (later entries
// win): the user themes directory when the home directory is known, then
// .quillo/themes under the working directory.
std::vector<std::string> themeOverrideDirs();

// The container of this run on the calling thread, or nullptr before the
// pre-run step built it.
Container* current();
// Replaces the container of this run.
void setCurrent(std::unique_ptr<Container> container);

}  // namespace quillo::app
