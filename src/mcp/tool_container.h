// The application container of one tool call: the one a command-line run
// builds, with its services wrapped so that the call can be cancelled
// between steps, reports progress, and runs beside other calls.
#pragma once

#include "app/container.h"
#include "base/error.h"
#include "mcp/call_context.h"

namespace quillo::mcp {

// The kind of the failure of a step refused because the call was cancelled.
extern const base::Error ErrCancelled;

// Wraps the container's services for `call`, which must outlive them:
// - conversions of all calls run one at a time (the highlighter and the
//   style variation's random generator are shared by the process), each
//   stopped by its call's cancellation, a formula being drawn included;
// - every WeChat request first checks for cancellation, so an upload or a
//   publish wait stops before its next request;
// - each image upload and each publish status check is reported as progress.
void instrumentContainer(app::Container& container, CallContext& call);

}  // namespace quillo::mcp
