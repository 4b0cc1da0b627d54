// Compiled to assembly only (never linked), at -O2 with the suite's compiler
// and flags, for wipe_probe_test to read. Each function fills a local buffer
// with a secret, hands it to code the compiler cannot see, and clears it
// after that last use, when the buffer is dead: with mem_zero, whose stores
// must stay, and with a plain memset, which the optimiser removes, the
// control that shows the reader can tell the two apart.

#include <cstring>

#include "schemehash/support/bytes.hpp"

// Defined nowhere: the compiler knows nothing of what they do.
void wipe_probe_secret(unsigned char* p, unsigned n);
void wipe_probe_use(const unsigned char* p, unsigned n);

// A digest's size and a context's size that is no multiple of 32, so that
// mem_zero's last, shorter step is there too.
extern "C" void wipe_probe_mem_zero_16() {
  unsigned char secret[16];
  wipe_probe_secret(secret, sizeof secret);
  wipe_probe_use(secret, sizeof secret);
  schemehash::mem_zero(secret, sizeof secret);
}

extern "C" void wipe_probe_mem_zero_100() {
  unsigned char secret[100];
  wipe_probe_secret(secret, sizeof secret);
  wipe_probe_use(secret, sizeof secret);
  schemehash::mem_zero(secret, sizeof secret);
}

extern "C" void wipe_probe_memset_16() {
  unsigned char secret[16];
  wipe_probe_secret(secret, sizeof secret);
  wipe_probe_use(secret, sizeof secret);
  std::memset(secret, 0, sizeof secret);
}

extern "C" void wipe_probe_memset_100() {
  unsigned char secret[100];
  wipe_probe_secret(secret, sizeof secret);
  wipe_probe_use(secret, sizeof secret);
  std::memset(secret, 0, sizeof secret);
}
