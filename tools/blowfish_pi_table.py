#!/usr/bin/env python3
"""Prints the initial Blowfish P-array and S-boxes as C++ initialisers.

Blowfish (Schneier 1993) fills its 18 P words and then its four 256-word
S-boxes, in that order, with the hexadecimal digits of the fractional part of
pi, eight digits per word, most significant first. This computes those 8336
digits from Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), in fixed
point with integers only, and prints them in clang-format's layout.

    python3 tools/blowfish_pi_table.py > table.txt
"""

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


def main():
    w = pi_fraction_words()
    print("P:")
    print(rows(w[:18], "    "))
    for box in range(4):
        print("S%d:" % box)
        print(rows(w[18 + 256 * box:18 + 256 * (box + 1)], "     "))


if __name__ == "__main__":
    main()
