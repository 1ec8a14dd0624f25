#include "framework/async_runtime.h"

#include <glib.h>

namespace nimbra::framework {

AsyncRuntime::AsyncRuntime() : tasks_(static_cast<int>(g_get_num_processors())), blocking_(-1) {}

AsyncRuntime& shared_runtime() {
  // Never destroyed: the process ends from within the event loop while jobs may still run.
  static AsyncRuntime* runtime = new AsyncRuntime();
  return *runtime;
}

}  // namespace nimbra::framework
