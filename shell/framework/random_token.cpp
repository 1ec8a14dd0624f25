/*
 * Fills 16 bytes from getrandom, retrying short reads and interrupted calls, and spells each byte
 * as two hex digits, high nibble first. Any other failure ends the process through fatal_stop.
 */
#include "framework/random_token.h"

#include <sys/random.h>

#include <cerrno>

#include "framework/fatal_stop.h"

namespace nimbra::framework {

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      fatal_stop("no random source for the page bridge");
    }
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // For example, byte 0x3c becomes "3c".
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

}  // namespace nimbra::framework
