/*
 * Fills the buffer from getrandom, and reads /dev/urandom for any bytes still missing.
 */
#include "writer/security/random.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

int pdw_random_bytes(unsigned char* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = getrandom(buffer + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Errors other than EINTR stop the loop; the device supplies the rest.
      break;
    }
    done += (size_t)n;
  }
  if (done == length) return 1;

  // Kernels without getrandom: the device serves the same pool.
  FILE* f = fopen("/dev/urandom", "rb");
  if (f == nullptr) return 0;
  // Bytes already obtained are kept; only the shortfall is read.
  done += fread(buffer + done, 1, length - done, f);
  fclose(f);
  return done == length ? 1 : 0;
}
