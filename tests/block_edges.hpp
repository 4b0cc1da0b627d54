/*
 * Supplies known answers as a compile-time table: each row gives a repeat count for "a" and four
 * digests of that one message, so a test can build the input from the count and check the column
 * for its algorithm.
 */
#pragma once

// Messages of "a" repeated, at lengths around the edges of a 64-byte block
// and of the 56-byte room for the length field, with each module's digest.
// Digests from `openssl dgst` (`-md4` and `-ripemd160` with
// `-provider legacy -provider default`).

#include <cstdint>

namespace schemehash_test {

// Rows are filled by position, and the digest fields share one type, so reordering them would
// still compile while pairing digests with the wrong algorithm.
struct BlockEdge {
  // Number of "a" bytes; 0 is the empty message.
  std::uint32_t length;
  const char* md4;
  const char* md5;
  const char* rmd160;
  const char* sha1;
};

// Padding adds at least 9 bytes, a 0x80 marker and an 8-byte bit count. So 55 bytes fill one block
// exactly (55 + 9 = 64) and 56 spill into a second; likewise 119 fills two and 120 needs a third.
inline constexpr BlockEdge block_edges[] = {
    {0, "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e",
     "9c1185a5c5e9fc54612808977ee8f548b2258d31", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {55, "c889c81dd86c4d2e025778944ea02881", "ef1772b6dff9a122358552954ad0df65",
     "0d8a8c9063a48576a7c97e9f95253a6e53ff6765", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
    {56, "d5f9a9e9257077a5f08b0b92f348b0ad", "3b0c8ac703f828b04c6c197006d17218",
     "e72334b46c83cc70bef979e15453706c95b888be", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
    {63, "7ea3da77432d44c323671097d1348fc8", "b06521f39153d618550606be297466d5",
     "e640041293fe663b9bf3f8c21ffecac03819e6b2", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
    {64, "52f5076fabd22680234a3fa9f9dc5732", "014842d480b571495a4a0363793f7367",
     "9dfb7d374ad924f3f88de96291c33e9abed53e32", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    {65, "330e377bf231f3cacfecc2c182fe7e5b", "c743a45e0d2e6a95cb859adae0248435",
     "99724bb11811e7166af38f671b6a082d8ab4960b", "11655326c708d70319be2610e8a57d9a5b959d3b"},
    {119, "e65dd227ccef97fa1d34d70189120f76", "8a7bd0732ed6a28ce75f6dabc90e1613",
     "23e398ff2bac815aa1bbb57ca2a669c841872919", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
    {120, "b03ddbd470b47c013e0c7ab2ddd763db", "5f61c0ccad4cac44c75ff505e1f1e537",
     "c476770a6dae31fcee8d25efe6559a05c8024595", "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    {127, "9733b046ad770b4e093b35de4e09e828", "020406e1d05cdc2aa287641f7ae2cc39",
     "64f2d68b85f394e2e4f49009c4bd50224c2698ed", "89d95fa32ed44a7c610b7ee38517ddf57e0bb975"},
    {128, "cb4a20a561558e29460190c91dced59f", "e510683b3f5ffe4093d021808bc6ff70",
     "8dfdfb32b2ed5cb41a73478b4fd60cc5b4648b15", "ad5b3fdbcb526778c2839d2f151ea753995e26a0"},
};

}  // namespace schemehash_test
