#pragma once

namespace lumenwick::qt {

// The whole start-up, from the runtime check to the end of the event loop; returns the exit code.
int run_application(int argc, char** argv);

}  // namespace lumenwick::qt
