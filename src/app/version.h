// The version record printed by `quillo version`. Its values are set by the
// build; the program never computes them.
#pragma once

#include <string>

#include "output/value.h"

namespace quillo::app::version {

struct Info {
  std::string Name;     // always "quillo"
  std::string Version;  // release version
  std::string Commit;   // abbreviated source revision
  std::string Date;     // build time, RFC 3339 UTC
};

Info Get();

// The record with members name, version, commit, date in that order.
output::Value toValue(const Info& info);

}  // namespace quillo::app::version
