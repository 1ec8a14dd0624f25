// The one way the native side ends after an unrecoverable failure.
#pragma once

#include <source_location>
#include <string_view>

namespace nimbra::framework {

// Writes the failing thread's name, the source position and the message to the error stream,
// then ends the process at once with the fatal-application-exit code 7: nothing is unwound and
// no exit handler runs.
[[noreturn]] void fatal_stop(std::string_view message,
                             std::source_location where = std::source_location::current());

}  // namespace nimbra::framework
