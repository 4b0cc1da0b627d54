/* The yardstick of the memory-hard batch benchmark (bench/batch_lines.sh -m):
 * what a careful programmer writes with the system's libraries to turn a
 * file of passwords into the lines of `schemehash-make --batch -s YESCRYPT
 * --salt SALT` or `-s SCRYPT --salt SALT`: one loop over the passwords, one
 * call a value.
 *
 *   crypt_lines SETTING [FILE] > LINES
 *
 * SETTING is a "$y$", "$gy$" or "$7$" setting. For "$y$" and "$gy$" each
 * value is libxcrypt's crypt_rn(password, SETTING) (its SSE2 code, which
 * maps its memory anew for every call). For "$7$" it is OpenSSL's
 * EVP_PBE_scrypt with the setting's N, r and p and its salt text as the
 * salt (memory allocated for every call), written as the crypt library
 * writes it: the setting, "$" and the 32-byte key in the crypt alphabet,
 * three bytes to four characters, the lowest bits first. Reads FILE
 * (standard input without one), one password per line: the line feed, and
 * one carriage return right before it, are no part of the password. Exit
 * status 0, or 2 with one line on standard error when a value cannot be
 * made or reading or writing fails. */

#include <crypt.h>
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

static void fail(const char *what) {
  fprintf(stderr, "crypt_lines: %s\n", what);
  exit(2);
}

static int value_of(char c) {
  const char *at = strchr(alphabet, c);
  return c != '\0' && at != NULL ? (int)(at - alphabet) : -1;
}

/* Five characters of the crypt alphabet as a 30-bit number, the lowest six
 * bits first. */
static uint32_t number_of(const char *text) {
  uint32_t v = 0;
  for (int i = 4; i >= 0; --i) {
    const int d = value_of(text[i]);
    if (d < 0) fail("the $7$ setting is malformed");
    v = (v << 6) | (uint32_t)d;
  }
  return v;
}

/* The "$7$" value of `password` under `setting` into `out`. */
static void seven_value(const char *password, size_t len, const char *setting, char *out,
                        size_t outcap) {
  if (strlen(setting) < 14) fail("the $7$ setting is malformed");
  const int n_log2 = value_of(setting[3]);
  const uint32_t r = number_of(setting + 4);
  const uint32_t p = number_of(setting + 9);
  const char *salt = setting + 14;
  unsigned char key[32];
  if (n_log2 < 1 ||
      EVP_PBE_scrypt(password, len, (const unsigned char *)salt, strlen(salt),
                     (uint64_t)1 << n_log2, r, p, (uint64_t)1 << 31, key, sizeof key) != 1) {
    fail("EVP_PBE_scrypt failed");
  }
  const size_t kept = strlen(setting);
  if (kept + 1 + 43 + 1 > outcap) fail("the setting is too long");
  memcpy(out, setting, kept);
  char *o = out + kept;
  *o++ = '$';
  for (size_t i = 0; i < sizeof key; i += 3) {
    uint32_t v = 0;
    const size_t left = sizeof key - i < 3 ? sizeof key - i : 3;
    for (size_t k = 0; k < left; ++k) v |= (uint32_t)key[i + k] << (8 * k);
    for (size_t k = 0; k <= left; ++k, v >>= 6) *o++ = alphabet[v & 63U];
  }
  *o = '\0';
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) fail("usage: crypt_lines SETTING [FILE]");
  const char *setting = argv[1];
  const int seven = strncmp(setting, "$7$", 3) == 0;
  FILE *in = stdin;
  if (argc == 3 && (in = fopen(argv[2], "rb")) == NULL) fail("cannot open the input file");
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  struct crypt_data data;
  memset(&data, 0, sizeof data);
  char value[512];
  char *line = NULL;
  size_t capacity = 0;
  ssize_t got;
  while ((got = getline(&line, &capacity, in)) != -1) {
    size_t len = (size_t)got;
    if (len > 0 && line[len - 1] == '\n') {
      --len;
      if (len > 0 && line[len - 1] == '\r') --len;
    }
    line[len] = '\0';
    const char *v = value;
    if (seven) {
      seven_value(line, len, setting, value, sizeof value);
    } else if ((v = crypt_rn(line, setting, &data, sizeof data)) == NULL) {
      fail("crypt_rn failed");
    }
    if (fputs(v, stdout) == EOF || putchar('\n') == EOF) fail("cannot write standard output");
  }
  if (ferror(in)) fail("cannot read the input");
  free(line);
  if (fflush(stdout) != 0 || ferror(stdout)) fail("cannot write standard output");
  return 0;
}
