// Configuration files: arbitrary YAML loaded as an explicit configuration
// file, then one key set in it with SetValue. The input is
// "<yaml>\0<key>\0<value>". After a successful SetValue the file must still
// read as YAML: an edit never leaves a file the next run cannot parse.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/file.h"
#include "config/file_writer.h"
#include "config/loader.h"
#include "config/yaml_reader.h"

namespace {

std::string_view nextPart(std::string_view& rest) {
  auto nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
  return part;
}

const std::string& workDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/quillo-fuzz-config-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    // The environment layer must not mask what the file says.
    for (const char* name : {"WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN",
                             "WECHAT_AUTHOR", "WECHAT_THEME"}) {
      unsetenv(name);
    }
    setenv("HOME", made, 1);
    return std::string(made);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view yaml = nextPart(rest);
  std::string_view key = nextPart(rest);
  std::string_view value = nextPart(rest);

  const std::string path = workDir() + "/config.yaml";
  if (!base::writeFileAtomic(path, yaml, 0600)) std::abort();
  auto loaded = config::Load(path);
  (void)loaded;

  if (key.empty()) return 0;
  if (auto set = config::SetValue(path, key, value); set) {
    auto text = base::readFile(path);
    if (!text) std::abort();
    if (auto reread = config::parseYaml(*text); !reread) {
      std::fprintf(stderr, "SetValue left unreadable YAML: %s\n", reread.error().text().c_str());
      __builtin_trap();
    }
  }
  return 0;
}
