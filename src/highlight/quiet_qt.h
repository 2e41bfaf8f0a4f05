// Silences Qt's messages while KSyntaxHighlighting works: Qt reports oddities
// of definition files on standard error, which our commands keep for help
// texts. The handler Qt had before is restored when the last QuietQt of the
// process ends, so the silence never outlives the highlighting.
#pragma once

#include <QtGlobal>

namespace quillo::highlight {

class QuietQt {
 public:
  QuietQt();
  ~QuietQt();
  QuietQt(const QuietQt&) = delete;
  QuietQt& operator=(const QuietQt&) = delete;
};

}  // namespace quillo::highlight
