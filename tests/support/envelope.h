// Reading the one JSON envelope a run of the program prints.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/run_process.h"

namespace quillo::testing {

// Standard output as one JSON document ending in a line feed; null when it
// is not one.
inline nlohmann::json envelope(const ProcessResult& r) {
  nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << "stdout is not one JSON document: " << r.out.substr(0, 500);
  EXPECT_TRUE(r.out.ends_with("\n")) << r.out.substr(0, 500);
  return j.is_discarded() ? nlohmann::json() : j;
}

// A run that succeeded: exit code 0, nothing on standard error, "ok"; its data.
inline nlohmann::json success(const ProcessResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 500) << r.err;
  EXPECT_EQ(r.err, "");
  nlohmann::json j = envelope(r);
  EXPECT_EQ(j["ok"], true) << r.out.substr(0, 500);
  return j["data"];
}

// A run that failed with `code`: exit code 1, nothing on standard error;
// its error member.
inline nlohmann::json failure(const ProcessResult& r, const std::string& code) {
  EXPECT_EQ(r.exitCode, 1) << r.out.substr(0, 500) << r.err;
  EXPECT_EQ(r.err, "");
  nlohmann::json j = envelope(r);
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["error"]["code"], code) << r.out;
  return j["error"];
}

}  // namespace quillo::testing
