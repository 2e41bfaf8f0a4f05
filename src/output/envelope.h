// The envelope: the one JSON document every run answers with.
#pragma once

#include "output/app_error.h"
#include "output/value.h"

namespace quillo::output {

struct Envelope {
  bool OK = false;
  Value Data;      // written as null on failure
  AppError Error;  // written as null on success
};

// The envelope as a record: ok, data, error (code, message, details when
// present and not empty), in that order.
Value envelopeValue(const Envelope& envelope);

}  // namespace quillo::output
