/* The yardstick of the batch benchmark: what a careful programmer writes with
 * OpenSSL to turn a file of passwords into the lines of
 * `schemehash-make --batch -s MD4 -s MD5 -s RMD160 -s SHA`.
 *
 *   openssl_lines [FILE] > LINES
 *
 * Reads FILE (standard input without one), one password per line: the line
 * feed, and one carriage return right before it, are no part of the
 * password; a last line without a line feed is a password too. For each it
 * writes "{MD4}x\t{MD5}x\t{RMD160}x\t{SHA}x\n", each x the Base64 of the raw
 * digest. The digests come from OpenSSL's low-level context functions
 * (MD4_Init, _Update, _Final and their kin), its fastest calls for short
 * messages (in OpenSSL 3.0 the one-shots such as SHA1() fetch the digest on
 * every call), the Base64 from EVP_EncodeBlock; input and output go through
 * stdio with large buffers, each line written with one fwrite. Exit status
 * 0, or 2 with one line on standard error when a line is longer than 65536
 * bytes or reading or writing fails. */

#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

enum { password_max = 65536 };

static void fail(const char *what) {
  fprintf(stderr, "openssl_lines: %s\n", what);
  exit(2);
}

/* Appends "{TAG}" and the Base64 of `digest` at `out`; returns the end. */
static char *put_value(char *out, const char *tag, const unsigned char *digest, int n) {
  const size_t tag_length = strlen(tag);
  memcpy(out, tag, tag_length);
  out += tag_length;
  return out + EVP_EncodeBlock((unsigned char *)out, digest, n);
}

int main(int argc, char **argv) {
  FILE *in = stdin;
  if (argc > 2) fail("usage: openssl_lines [FILE]");
  if (argc == 2 && (in = fopen(argv[1], "rb")) == NULL) fail("cannot open the input file");
  static char in_buffer[1 << 16];
  static char out_buffer[1 << 16];
  setvbuf(in, in_buffer, _IOFBF, sizeof in_buffer);
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  char *line = NULL;
  size_t capacity = 0;
  ssize_t got;
  /* 4 tags of up to 8 characters, 4 digests of up to 28 Base64 characters
   * and a NUL that EVP_EncodeBlock writes after each, 4 separators. */
  char text[4 * (8 + 29) + 4];
  while ((got = getline(&line, &capacity, in)) != -1) {
    size_t len = (size_t)got;
    if (len > 0 && line[len - 1] == '\n') {
      --len;
      if (len > 0 && line[len - 1] == '\r') --len;
    }
    if (len > password_max) fail("a password is longer than 65536 bytes");

    unsigned char md4[MD4_DIGEST_LENGTH];
    unsigned char md5[MD5_DIGEST_LENGTH];
    unsigned char rmd160[RIPEMD160_DIGEST_LENGTH];
    unsigned char sha1[SHA_DIGEST_LENGTH];
    MD4_CTX md4_ctx;
    MD5_CTX md5_ctx;
    RIPEMD160_CTX rmd160_ctx;
    SHA_CTX sha1_ctx;
    MD4_Init(&md4_ctx);
    MD4_Update(&md4_ctx, line, len);
    MD4_Final(md4, &md4_ctx);
    MD5_Init(&md5_ctx);
    MD5_Update(&md5_ctx, line, len);
    MD5_Final(md5, &md5_ctx);
    RIPEMD160_Init(&rmd160_ctx);
    RIPEMD160_Update(&rmd160_ctx, line, len);
    RIPEMD160_Final(rmd160, &rmd160_ctx);
    SHA1_Init(&sha1_ctx);
    SHA1_Update(&sha1_ctx, line, len);
    SHA1_Final(sha1, &sha1_ctx);

    char *end = put_value(text, "{MD4}", md4, MD4_DIGEST_LENGTH);
    *end++ = '\t';
    end = put_value(end, "{MD5}", md5, MD5_DIGEST_LENGTH);
    *end++ = '\t';
    end = put_value(end, "{RMD160}", rmd160, RIPEMD160_DIGEST_LENGTH);
    *end++ = '\t';
    end = put_value(end, "{SHA}", sha1, SHA_DIGEST_LENGTH);
    *end++ = '\n';
    if (fwrite(text, 1, (size_t)(end - text), stdout) != (size_t)(end - text)) {
      fail("cannot write standard output");
    }
  }
  if (ferror(in)) fail("cannot read the input");
  free(line);
  if (fflush(stdout) != 0 || ferror(stdout)) fail("cannot write standard output");
  return 0;
}
