// Unguessable tokens from the system's random source.
#pragma once

#include <string>

namespace nimbra::framework {

// 128 random bits as 32 lower-case hexadecimal digits.
std::string random_token();

}  // namespace nimbra::framework
