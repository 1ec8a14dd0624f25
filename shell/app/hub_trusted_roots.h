// The root certificates the hub client trusts, compiled into the executable.
#pragma once

#include <string_view>

namespace nimbra::app {

// PEM text of the built-in root certificates; the system's certificate store is never used.
std::string_view hub_trusted_roots_pem();

}  // namespace nimbra::app
