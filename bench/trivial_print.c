/* The yardstick for the program's own start-up and exit: a C program that
 * writes the same 131 bytes through stdio and exits 0, built twice: linked
 * statically where the C library allows it, and linked as the program is. */

#include <stdio.h>

static const char lines[] =
    "{MD4}tP5dKtSfE2+VenprHAKc0g==\n"
    "{MD5}PLTnMmMfR+brlh80VUt83g==\n"
    "{RMD160}QkVz67oc4avGGKQWF495rYNELfw=\n"
    "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n";

int main(void) {
  fputs(lines, stdout);
  return 0;
}
