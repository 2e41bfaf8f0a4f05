// What one running tool call shares with the server: its cancellation and
// where its progress goes.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace quillo::mcp {

struct CallContext {
  std::stop_source stop;
  // Requested when the client's input has ended: the call still answers,
  // but a wait in it (a publication being followed) answers at once with
  // what it knows rather than keep the process alive.
  std::stop_source endWait;
  // Told about each step of long work: a running count, the total when
  // known, and a line for people. Empty when the client sent no progress
  // token.
  std::function<void(double progress, std::optional<double> total, const std::string& message)>
      progress;
};

}  // namespace quillo::mcp
