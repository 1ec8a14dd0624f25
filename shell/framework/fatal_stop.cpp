/*
 * Builds a report naming the calling thread and the call site, writes it to the error stream with
 * raw write calls, then ends the process with _Exit. Because it uses _Exit, no destructor or exit
 * handler runs.
 */
#include "framework/fatal_stop.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace nimbra::framework {

void fatal_stop(std::string_view message, std::source_location where) {
  // The 64-byte buffer is well above the 16-byte limit Linux puts on thread names, so a name is
  // never cut short here.
  char name[64] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  const std::string report = "thread '" + std::string(name) + "' stopped at " + where.file_name() + ":" +
                             std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" +
                             std::string(message) + "\n";
  // write(2) straight away: no stdio buffer, no allocation after this point.
  for (std::size_t written = 0; written < report.size();) {
    const ssize_t n = ::write(STDERR_FILENO, report.data() + written, report.size() - written);
    // A failed or zero-length write ends the loop instead of spinning; the process is ended either
    // way.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  std::_Exit(7);
}

}  // namespace nimbra::framework
