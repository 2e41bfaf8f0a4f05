/*
 * Turns an Envelope into the ordered record that is written out as JSON, with the AppError
 * becoming a nested record or null.
 */
#include "output/envelope.h"

namespace quillo::output {

namespace {

Value appErrorValue(const AppError& err) {
  // An absent error is written as null, as on a success envelope.
  if (!err) return nullptr;
  Record r;
  r.emplace_back("code", err.Code());
  r.emplace_back("message", err.Message());
  if (const Map* details = err.Details(); details != nullptr && !details->empty()) {
    r.emplace_back("details", *details);
  }
  return r;
}

}  // namespace

Value envelopeValue(const Envelope& envelope) {
  Record r;
  r.emplace_back("ok", envelope.OK);
  r.emplace_back("data", envelope.Data);
  r.emplace_back("error", appErrorValue(envelope.Error));
  return r;
}

}  // namespace quillo::output
