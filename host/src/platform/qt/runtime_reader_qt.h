#pragma once

#include "runtime_check.h"

namespace lumenwick::qt {

// Answers the runtime check from the installed web engine: the machine location is the
// engine's helper process where Qt expects it, the user location is QTWEBENGINEPROCESS_PATH.
class InstalledEngineReader final : public RuntimeReader {
 public:
  VersionRead read_version(RuntimeLocation location) override;
};

}  // namespace lumenwick::qt
