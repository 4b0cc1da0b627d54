#!/usr/bin/env python3
"""Prints the initial Blowfish P-array and S-boxes as C++ initialisers.

Blowfish (Schneier 1993) fills its 18 P words and then its four 256-word
S-boxes, in that order, with the hexadecimal digits of the fractional part of
pi, eight digits per word, most significant first. This computes those 8336
digits from Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), in fixed
point with integers only, and prints them as C++ initialisers, eight words
to a line (clang-format then lays them out as the source has them). With
--check FILE it instead compares them with the 1042 words of the tables in
FILE (schemehash/cipher/blowfish.cpp) and exits 1 on any difference; it also
checks the words that Schneier's paper shows: P1 = 0x243f6a88,
P18 = 0x8979fb1b, S1[0] = 0xd1310ba6 and S4[255] = 0x3ac372e6.

    python3 tools/blowfish_pi_table.py > table.txt
    python3 tools/blowfish_pi_table.py --check schemehash/cipher/blowfish.cpp
"""

import re
import sys

WORDS = 18 + 4 * 256
BITS = 32 * WORDS
GUARD = 64  # extra bits so that the truncation errors stay below the last digit


def atan_inverse(x, scale):
    """atan(1/x) * 2^scale, by its Taylor series, truncated."""
    power = (1 << scale) // x
    total = power
    x2 = x * x
    n = 1
    sign = -1
    while power:
        power //= x2
        total += sign * (power // (2 * n + 1))
        sign = -sign
        n += 1
    return total


def pi_fraction_words():
    scale = BITS + GUARD
    pi = 16 * atan_inverse(5, scale) - 4 * atan_inverse(239, scale)
    fraction = (pi - (3 << scale)) >> GUARD  # the first BITS bits after the point
    return [(fraction >> (32 * (WORDS - 1 - i))) & 0xFFFFFFFF for i in range(WORDS)]


def rows(words, indent):
    out = []
    for i in range(0, len(words), 8):
        out.append(indent + " ".join("0x%08x," % w for w in words[i:i + 8]))
    return "\n".join(out)


def check(path):
    w = pi_fraction_words()
    published = w[0] == 0x243F6A88 and w[17] == 0x8979FB1B and w[18] == 0xD1310BA6 and \
        w[-1] == 0x3AC372E6
    text = open(path).read()
    start = text.index("blowfish_initial_p[18]")
    end = text.index("};", text.index("blowfish_initial_s[4][256]"))
    words = [int(x, 16) for x in re.findall(r"0x([0-9a-fA-F]{8})", text[start:end])]
    if not published or words != w:
        print("%s: %d words, %s the digits of pi; published words %s" %
              (path, len(words), "equal to" if words == w else "NOT equal to",
               "match" if published else "DO NOT match"))
        return 1
    print("%s: all %d words are the hexadecimal digits of pi" % (path, len(words)))
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    w = pi_fraction_words()
    print("P:")
    print(rows(w[:18], "    "))
    for box in range(4):
        print("S%d:" % box)
        print(rows(w[18 + 256 * box:18 + 256 * (box + 1)], "     "))


if __name__ == "__main__":
    main()
