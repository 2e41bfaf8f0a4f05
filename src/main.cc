#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "base/descriptor.h"
#include "cli/commands/root.h"
#include "output/codes.h"
#include "output/writer.h"
#include "plugin/load.h"

namespace {

// The last resort: whatever escapes the run cycle (an exception nobody
// expected, memory running out) still ends with one envelope, so a calling
// agent never has to guess. The texts are fixed and written with write(2)
// because nothing may be allocated once memory has run out (base::writeAll
// allocates nothing).
void writeInternalError(std::string_view message) {
  std::string_view parts[] = {R"({"ok":false,"data":null,"error":{"code":")",
                              quillo::output::kInternalError, R"(","message":")", message,
                              "\"}}\n"};
  for (std::string_view part : parts) {
    if (!quillo::base::writeAll(STDOUT_FILENO, part)) return;
  }
}

[[noreturn]] void terminateWithEnvelope() {
  writeInternalError("internal error: the program stopped unexpectedly");
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(terminateWithEnvelope);
  try {
    return quillo::cli::Execute(argc, argv);
  } catch (const quillo::plugin::LoadError& e) {
    // A module missing from the installation: its text names the file or
    // the library that could not be found, and may hold any path, so it is
    // written through the JSON writer.
    auto writer = quillo::output::NewJSONWriter(STDOUT_FILENO, false);
    (void)writer->Error(quillo::output::New(quillo::output::kInternalError, e.what()));
  } catch (const std::bad_alloc&) {
    writeInternalError("internal error: out of memory");
  } catch (...) {
    writeInternalError("internal error: unexpected failure");
  }
  return 1;
}
