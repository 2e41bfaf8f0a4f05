#include "app/version.h"

// The build passes these for this file only; a build that does not says so.
#ifndef QUILLO_VERSION
#define QUILLO_VERSION "dev"
#endif
#ifndef QUILLO_COMMIT
#define QUILLO_COMMIT "unknown"
#endif
#ifndef QUILLO_BUILD_DATE
#define QUILLO_BUILD_DATE "unknown"
#endif

namespace quillo::app::version {

Info Get() { return Info{"quillo", QUILLO_VERSION, QUILLO_COMMIT, QUILLO_BUILD_DATE}; }

output::Value toValue(const Info& info) {
  return output::Record{
      {"name", info.Name},
      {"version", info.Version},
      {"commit", info.Commit},
      {"date", info.Date},
  };
}

}  // namespace quillo::app::version
