// Fuzzes the fragment round trip; see fragment_round_trip.h for the property
// and the differences it leaves out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fragment_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto fault = quillo::fuzz::fragmentRoundTripFault(input)) {
    std::fprintf(stderr, "%s\n", fault->c_str());
    __builtin_trap();
  }
  return 0;
}
