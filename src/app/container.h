// The application container: the one object through which command handlers
// reach the envelope writer, the configuration, the converter and the draft
// service. Built once per run by the root command's pre-run step; building
// it never fails (a broken configuration is kept inside it).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/logger.h"
#include "base/error.h"
#include "config/config.h"
#include "config/loader.h"
#include "output/writer.h"
#include "wechat/client.h"
#include "wechat/draft_service.h"

namespace quillo::app {

struct Container {
  std::shared_ptr<logging::Logger> Logger;
  // A JSON writer on the command's output stream.
  std::unique_ptr<output::OutputWriter> Output;

  // The loaded configuration, or the fallback when loading failed; exactly
  // one of ConfigLoad and ConfigErr is present.
  config::Config Config;
  std::optional<config::LoadResult> ConfigLoad;
  base::Error ConfigErr;

  // Converter.

  // The run's WeChat API client, with the credentials of Config as they were
  // when the container was built, and the draft service over the converter
  // and that client. Declared after what the service refers to, so it goes
  // first when the container is destroyed.
  std::unique_ptr<wechat::WeChatClient> WeChatClient;
  std::unique_ptr<wechat::DraftService> DraftService;
};

// Fills the container in this order: logger, output writer, configuration,
// converter, draft service. Only `pretty` decides pretty-printing. Streams
// are file descriptors.
std::unique_ptr<Container> New(const std::string& configPath, bool pretty, bool quiet, bool verbose,
                               int out, int err);

// The container of this run, or nullptr before the pre-run step built it.
Container* current();
// Replaces the container of this run.
void setCurrent(std::unique_ptr<Container> container);

}  // namespace quillo::app
