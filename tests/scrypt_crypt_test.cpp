// "$7$" and passlib's "$scrypt$": published and oracle-made values (these run
// on every target), the settings crypt_gensalt makes, the reader, the
// unreadable values, the limits, round trips and capacities.

#include "schemehash/crypt/scrypt_crypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hex_text.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash::scrypt_crypt_check;
using schemehash::scrypt_crypt_make;
using schemehash::scrypt_crypt_read;
using schemehash::scrypt_crypt_setting;
using schemehash::scrypt_crypt_variant;
using schemehash::scrypt_region;

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash_test::text_of_hex;

// Turns the status and the buffer into one string so tests can compare with a single EXPECT_EQ. A
// negative status becomes "(-1)", which can't be mistaken for a value since those begin with `$`.
// On success the string is cut at the returned length, not at the NUL, so a wrong length shows up
// as a mismatch.
std::string make(const std::string& password, const std::string& setting) {
  char out[2048];
  const std::int32_t n =
      scrypt_crypt_make(bytes(password), size32(password), setting.c_str(), out, sizeof out);
  return n < 0 ? std::string("(-1)") : std::string(out, static_cast<std::size_t>(n));
}

// Passes the status through unchanged: 0 for a match, 1 for a password that doesn't match, -1 for
// a stored text that is no complete, readable value. The password goes by pointer and length, so a
// NUL inside it survives.
std::int32_t check(const std::string& password, const std::string& stored) {
  return scrypt_crypt_check(bytes(password), size32(password), stored.c_str());
}

// One row of the table below. Other tests pick rows by index (known[2], known[5], known[7]), so a
// new row belongs at the end.
struct Known {
  const char* setting;  // what the value was made from
  // Hex, because some passwords hold bytes a C string would lose or garble, such as the 00 and ff
  // in 7061737300776f7264ff.
  const char* password_hex;
  const char* value;
};

// "$7$": the first two from openwall/yescrypt TESTS-OK at
// 10354f7dcc3878c89d5df0cd3f29e675e3479cef (the project's peer vectors,
// yescrypt.tsv), password "pleaseletmein"; the rest from libxcrypt 4.4.33's
// crypt_rn (Debian bookworm), the third from a setting with a second `$`,
// the fourth with p = 2. "$scrypt$": from passlib 1.7.4's
// passlib.hash.scrypt.using(salt=..., rounds=ln, block_size=r,
// parallelism=p).hash(password) (Debian's python3-passlib).
const Known known[] = {
    {"$7$C6..../....SodiumChloride", "706c656173656c65746d65696e",
     "$7$C6..../....SodiumChloride$kBGj9fHznVYFQMEn/qDCfrDevf9YDtcDdKvEqHJLV8D"},
    {"$7$06..../....SodiumChloride", "706c656173656c65746d65696e",
     "$7$06..../....SodiumChloride$ENlyo6fGw4PCcDBOFepfSZjFUnVatHzCcW55.ZGz3B0"},
    {"$7$4/..../....a$b", "70617373776f7264",
     "$7$4/..../....a$5Jss5TzFHA/Scsb5sbAN7KvSh6U63qZbzTJqvP2y.J9"},
    {"$7$5/....0....salt", "ff8020636166c3a9",
     "$7$5/....0....salt$qGEdGy3id9bDoMuk94s2YWiE6AvnTTihpxDsVCu6fjB"},
    {"$7$06..../....", "", "$7$06..../....$pQCRbIL0/K63Qi4FUMyVbVTXplBAfcyyNCzXMkm781A"},
    {"$scrypt$ln=4,r=8,p=1$AAECAwQFBgcICQoLDA0ODw", "70617373776f7264",
     "$scrypt$ln=4,r=8,p=1$AAECAwQFBgcICQoLDA0ODw$SifLA7K0t5yM6JUFWSfwEu2b21TUGoi7m1p3x7fgMoI"},
    {"$scrypt$ln=1,r=1,p=1$", "",
     "$scrypt$ln=1,r=1,p=1$$+nbgINVNnoqiQCPGuuzdRuK7BnI26Akqk+pGqsVKOFk"},
    {"$scrypt$ln=5,r=3,p=2$TmFDbA", "7061737300776f7264ff",
     "$scrypt$ln=5,r=3,p=2$TmFDbA$3mFWNK1pvDEcPj8l6L0wSt4vT/gA98TZk8SMPCwmXew"},
    {"$scrypt$ln=6,r=8,p=1$////////////////////////////////////////////",
     "706c656173656c65746d65696e",
     "$scrypt$ln=6,r=8,p=1$////////////////////////////////////////////"
     "$lEHyqr++rTkApP3LfKQOWQTB10uxsbrrcBSsfvoU+xQ"},
};

// Runs every row through making and checking, with one region shared by rows whose N goes from 2
// to 2^14, so a region left over from one set of parameters has to serve the next.
TEST(ScryptCrypt, KnownValuesMadeAndChecked) {
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  for (const auto& k : known) {
    SCOPED_TRACE(k.value);
    const std::string pw = text_of_hex(k.password_hex);
    EXPECT_EQ(make(pw, k.setting), k.value);
    // A stored value must also work as a setting: the reader ends the salt at the last `$` and the
    // old hash plays no part. For the third row both "a$b" and "a$5Jss..." give the salt "a".
    EXPECT_EQ(make(pw, k.value), k.value) << "from the whole value";
    EXPECT_EQ(check(pw, k.value), 0);
    // One extra byte must give 1, not -1: the stored value is still readable, the password is just
    // wrong.
    EXPECT_EQ(check(pw + "x", k.value), 1);
    EXPECT_EQ(schemehash::scrypt_crypt_region_check(&region, bytes(pw), size32(pw), k.value), 0);
  }
  schemehash::scrypt_region_free(&region);
}

// crypt_gensalt_rn("$7$", cost, bytes, 16, ...) with bytes i * 37 + 11,
// libxcrypt 4.4.33.
TEST(ScryptCrypt, SevenSettingIsCryptGensalt) {
  std::uint8_t salt[16];
  // The cast keeps the low eight bits: i = 7 gives 270, stored as 14.
  for (std::uint32_t i = 0; i < 16; ++i) salt[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // The cost is offset by 7 to get log2 N, written as one digit of the crypt alphabet (`.` is 0,
  // `/` is 1, `0` is 2, `A` is 12). Cost 6 gives 13, `B`; cost 11 gives 18, `G`. Cost 0 picks the
  // default and gives the same text as cost 7. The `U` that follows is r = 32. Costs 5 and 12 lie
  // just outside the accepted range.
  const struct {
    std::uint32_t cost;
    const char* expected;
  } rows[] = {
      {0, "$7$CU..../....9.HJux7ldvkAMpbc5nS2q."},
      {6, "$7$BU..../....9.HJux7ldvkAMpbc5nS2q."},
      {7, "$7$CU..../....9.HJux7ldvkAMpbc5nS2q."},
      {11, "$7$GU..../....9.HJux7ldvkAMpbc5nS2q."},
      {5, nullptr},
      {12, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cost);
    char out[64];
    // The fill makes untouched bytes recognisable, for the check past the terminator below.
    std::memset(out, '#', sizeof out);
    const std::int32_t n = schemehash::scrypt_crypt_setting_make(
        scrypt_crypt_variant::seven, row.cost, salt, 16, out, sizeof out);
    if (row.expected == nullptr) {
      EXPECT_EQ(n, -1);
      // A refusal leaves an empty string, so a caller that ignores the status doesn't read stale
      // text.
      EXPECT_EQ(out[0], '\0');
    } else {
      // 14 characters of prefix and parameters, then 22 for the 16 salt bytes at six bits a
      // character.
      EXPECT_EQ(n, 36);
      EXPECT_STREQ(out, row.expected);
      // The NUL sits at out[36], so out[37] is the first byte the call must not touch.
      EXPECT_EQ(out[37], '#');
    }
  }
  char out[64];
  // A salt of 15 bytes is refused, one short of the 16 used above.
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::seven, 7, salt, 15, out,
                                                  sizeof out),
            -1);
  // The text is 36 characters long, so a capacity of 36 has no room for the NUL.
  EXPECT_EQ(
      schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::seven, 7, salt, 16, out, 36), -1);
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant::seven, 0,
                                                                 "SodiumChloride", out, sizeof out),
            28);
  EXPECT_STREQ(out, "$7$CU..../....SodiumChloride");
  // A `$` in the salt text is refused here because the reader would take it as the end of the salt
  // and use "Sodium" instead.
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant::seven, 0,
                                                                 "Sodium$", out, sizeof out),
            -1);
}

TEST(ScryptCrypt, PasslibSetting) {
  const std::uint8_t salt[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  char out[128];
  // Cost 0 selects ln=16 for this form; other costs are ln itself, with no offset. The length is
  // 22 characters up to the salt's `$` and 22 of unpadded base64.
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::passlib, 0, salt, 16, out,
                                                  sizeof out),
            44);
  EXPECT_STREQ(out, "$scrypt$ln=16,r=8,p=1$AAECAwQFBgcICQoLDA0ODw");
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::passlib, 4, salt, 16, out,
                                                  sizeof out),
            43);
  // Uses the setting the previous call left in `out`. Salt bytes 0 to 15 with ln=4 are the inputs
  // of known[5], which ties the setting maker to a known value.
  EXPECT_EQ(make("password", out), known[5].value);
  // ln 22 with r = 8 is 4 GiB: over the limit; so is a salt of none.
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::passlib, 22, salt, 16, out,
                                                  sizeof out),
            -1);
  // Only the setting maker refuses an empty salt here; the reader takes one, as known[6] shows.
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::passlib, 4, salt, 0, out,
                                                  sizeof out),
            -1);
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant::passlib, 4,
                                                                 "TmFDbA", out, sizeof out),
            27);
  EXPECT_STREQ(out, "$scrypt$ln=4,r=8,p=1$TmFDbA");
  // Six base64 characters carry 36 bits for 4 bytes, leaving 4 bits that must be zero. The final
  // `A` is 0, but `B` is 1 and sets one of them.
  EXPECT_EQ(schemehash::scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant::passlib, 4,
                                                                 "TmFDbB", out, sizeof out),
            -1);
  // A null pointer with length 0 asks for a salt to be supplied, unlike the non-null pointer with
  // length 0 refused above. Its bytes aren't known here, so the result is read back and just the
  // lengths are compared.
  ASSERT_EQ(schemehash::scrypt_crypt_setting_make(scrypt_crypt_variant::passlib, 0, nullptr, 0, out,
                                                  sizeof out),
            44);
  scrypt_crypt_setting s;
  ASSERT_EQ(scrypt_crypt_read(out, &s), 0);
  EXPECT_EQ(s.salt_length, 16U);
}

// Pins what each field counts. For "$7$" salt_length is in characters of the text; for passlib's
// form it is in decoded bytes, so "TmFDbA" gives 4, not 6.
TEST(ScryptCrypt, ReaderFields) {
  scrypt_crypt_setting s;
  ASSERT_EQ(scrypt_crypt_read(known[2].value, &s), 0);
  EXPECT_EQ(s.variant, scrypt_crypt_variant::seven);
  EXPECT_EQ(s.n_log2, 6U);
  EXPECT_EQ(s.r, 1U);
  EXPECT_EQ(s.p, 1U);
  // Three characters of "$7$", one for log2 N, five for r and five for p put the salt at offset
  // 14.
  EXPECT_EQ(s.salt_offset, 14U);
  EXPECT_EQ(s.salt_length, 1U);
  EXPECT_TRUE(s.complete);
  ASSERT_EQ(scrypt_crypt_read("$7$5/....0....a$b$c", &s), 0);
  EXPECT_EQ(s.p, 2U);
  EXPECT_EQ(s.salt_length, 3U) << "the salt runs to the last $";
  // The "c" after the last `$` is no full hash, yet the text still reads as a setting. `complete`
  // is what tells a checkable value from a setting.
  EXPECT_FALSE(s.complete);
  ASSERT_EQ(scrypt_crypt_read(known[7].value, &s), 0);
  EXPECT_EQ(s.variant, scrypt_crypt_variant::passlib);
  EXPECT_EQ(s.n_log2, 5U);
  EXPECT_EQ(s.r, 3U);
  EXPECT_EQ(s.p, 2U);
  EXPECT_EQ(s.salt_length, 4U);
  EXPECT_TRUE(s.complete);
  // An empty hash after the closing `$` is likewise readable but not complete.
  ASSERT_EQ(scrypt_crypt_read("$scrypt$ln=5,r=3,p=2$TmFDbA$", &s), 0);
  EXPECT_FALSE(s.complete);
}

TEST(ScryptCrypt, UnreadableValues) {
  // Both strings include the leading `$`, so substr(0, 43) below leaves 42 hash characters, one
  // short of the 43 a 32-byte hash needs.
  const std::string seven_hash = "$kBGj9fHznVYFQMEn/qDCfrDevf9YDtcDdKvEqHJLV8D";
  const std::string passlib_hash = "$SifLA7K0t5yM6JUFWSfwEu2b21TUGoi7m1p3x7fgMoI";
  // Some rows turn on arithmetic. 14 characters of prefix plus 326 make the 340 that are too many.
  // "AAB" is 18 bits for 2 bytes, and `B` sets one of the two spare bits. "AAAAA" leaves a lone
  // character of six bits, too few for a byte.
  const struct {
    const char* why;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"$7$ alone", "$7$"},
      {"$7$ log2 N = 1", "$7$/6..../....salt"},
      {"$7$ log2 N = 32", "$7$U6..../....salt"},
      {"$7$ r short", "$7$C6..."},
      {"$7$ r outside the alphabet", "$7$C6...-/....salt"},
      {"$7$ r = 0", "$7$C...../....salt"},
      {"$7$ p = 0", "$7$C6.........salt"},
      {"$7$ salt with a character outside the alphabet", "$7$C6..../....sa%lt" + seven_hash},
      {"$7$ a space", "$7$C6..../....sa lt" + seven_hash},
      {"$7$ a colon after a $", "$7$C6..../....salt$:"},
      {"$7$ 340 characters", "$7$C6..../...." + std::string(326, 'a')},
      {"$7$ memory 2^32 (N = 2^17, r = 256)", "$7$F.2.../....salt"},
      {"$scrypt$ no ln", "$scrypt$r=8,p=1$AAAA" + passlib_hash},
      {"$scrypt$ another order", "$scrypt$ln=4,p=1,r=8$AAAA" + passlib_hash},
      {"$scrypt$ no p", "$scrypt$ln=4,r=8$AAAA" + passlib_hash},
      {"$scrypt$ ln = 0", "$scrypt$ln=0,r=8,p=1$AAAA" + passlib_hash},
      {"$scrypt$ ln = 32", "$scrypt$ln=32,r=1,p=1$AAAA" + passlib_hash},
      {"$scrypt$ leading zero", "$scrypt$ln=04,r=8,p=1$AAAA" + passlib_hash},
      {"$scrypt$ plus sign", "$scrypt$ln=4,r=+8,p=1$AAAA" + passlib_hash},
      {"$scrypt$ r = 0", "$scrypt$ln=4,r=0,p=1$AAAA" + passlib_hash},
      {"$scrypt$ r beyond 32 bits", "$scrypt$ln=4,r=4294967296,p=1$AAAA" + passlib_hash},
      {"$scrypt$ salt padded", "$scrypt$ln=4,r=8,p=1$AAA=" + passlib_hash},
      {"$scrypt$ salt with unused bits", "$scrypt$ln=4,r=8,p=1$AAB" + passlib_hash},
      {"$scrypt$ salt of a lone character", "$scrypt$ln=4,r=8,p=1$AAAAA" + passlib_hash},
      {"$scrypt$ salt in the crypt alphabet", "$scrypt$ln=4,r=8,p=1$AA.A" + passlib_hash},
      {"$scrypt$ hash short", "$scrypt$ln=4,r=8,p=1$AAAA" + passlib_hash.substr(0, 43)},
      {"$scrypt$ hash long", "$scrypt$ln=4,r=8,p=1$AAAA" + passlib_hash + "A"},
      {"$scrypt$ hash with a pad", "$scrypt$ln=4,r=8,p=1$AAAA" + passlib_hash.substr(0, 43) + "="},
      {"$scrypt$ memory over (ln 22, r 8)", "$scrypt$ln=22,r=8,p=1$AAAA"},
      {"$scrypt$ r p = 2^30", "$scrypt$ln=1,r=32768,p=32768$AAAA"},
  };
  // Reader, maker and checker must agree: a text the reader refuses can't be used to make a value,
  // and checking against it gives -1 rather than a mismatch.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    scrypt_crypt_setting s;
    EXPECT_EQ(scrypt_crypt_read(row.text.c_str(), &s), -1);
    EXPECT_EQ(make("pw", row.text), "(-1)");
    EXPECT_EQ(check("pw", row.text), -1);
  }
}

// 128 r N p = 2^31 is in, 2^32 out, read only; a check of a value just
// outside maps nothing.
TEST(ScryptCrypt, LimitsJustInsideAndJustOutside) {
  // In "E.2..." the `E` is 16 and r is written low digit first: `.` is 0 and `2` is 4, so r = 4 *
  // 64 = 256. Then 128 * 256 * 2^16 = 2^31, and `F` doubles it.
  scrypt_crypt_setting s;
  EXPECT_EQ(scrypt_crypt_read("$7$E.2.../....salt", &s), 0);   // N = 2^16, r = 256
  EXPECT_EQ(scrypt_crypt_read("$7$F.2.../....salt", &s), -1);  // N = 2^17, r = 256
  EXPECT_EQ(scrypt_crypt_read("$scrypt$ln=21,r=8,p=1$AAAA", &s), 0);
  // p counts towards the limit: 128 * 8 * 2^20 is 2^30, and three times that is over 2^31.
  EXPECT_EQ(scrypt_crypt_read("$scrypt$ln=20,r=8,p=3$AAAA", &s), -1);
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  const std::string outside =
      "$scrypt$ln=21,r=8,p=2$AAAA$SifLA7K0t5yM6JUFWSfwEu2b21TUGoi7m1p3x7fgMoI";
  EXPECT_EQ(schemehash::scrypt_crypt_region_check(&region, bytes("pw"), 2, outside.c_str()), -1);
  // Still null after the refusal, so the limit is applied before memory is requested.
  EXPECT_EQ(region.mapping, nullptr);
}

TEST(ScryptCrypt, PasswordsEachFormCarries) {
  // The explicit length 9 is needed; built from the literal alone, the string would stop at the
  // NUL and be "pass".
  const std::string with_nul("pass\0word", 9);
  const std::string too_long(512, 'a');
  // passlib takes any bytes; "$7$" refuses what crypt(3) cannot carry.
  const std::string p = make(with_nul, "$scrypt$ln=1,r=1,p=1$AAAA");
  ASSERT_NE(p, "(-1)");
  EXPECT_EQ(check(with_nul, p), 0);
  // Would be 0 if the password were cut at its NUL.
  EXPECT_EQ(check("pass", p), 1);
  EXPECT_NE(make(too_long, "$scrypt$ln=1,r=1,p=1$AAAA"), "(-1)");
  EXPECT_EQ(make(with_nul, "$7$06..../....salt"), "(-1)");
  EXPECT_EQ(make(too_long, "$7$06..../....salt"), "(-1)");
  // 511 bytes is the longest password "$7$" takes, as 512 is refused just above.
  const std::string seven = make(std::string(511, 'a'), "$7$06..../....salt");
  ASSERT_NE(seven, "(-1)");
  EXPECT_EQ(check(std::string(511, 'a'), seven), 0);
  // Making refuses these passwords with -1, but checking one against a good value gives 1: it
  // can't match, and the stored value isn't at fault.
  EXPECT_EQ(check(with_nul, seven), 1);
  EXPECT_EQ(check(too_long, seven), 1);
  EXPECT_EQ(check("pw", "$7$06..../....salt"), -1) << "a setting is no value";
}

// Several values at once, "$7$" and passlib's form of one N, r and p side
// by side with their own salts and passwords: each what making it alone
// gives (which the known values check); a value of other parameters or a
// password "$7$" cannot carry refuses them all, every buffer the empty text.
TEST(ScryptCrypt, MakeManyGivesEachValueOrNone) {
  // All three share N = 2^6, r = 1 and p = 1: `4` is digit 6 and `/` is digit 1, the same as
  // ln=6,r=1,p=1.
  const char* settings[3] = {"$7$4/..../....salt", "$scrypt$ln=6,r=1,p=1$c2FsdA",
                             "$7$4/..../....other"};
  const std::string pw[3] = {"pw", std::string("p\xffw", 3), ""};
  const std::uint8_t* passwords[3] = {bytes(pw[0]), bytes(pw[1]), bytes(pw[2])};
  const std::uint32_t lengths[3] = {size32(pw[0]), size32(pw[1]), size32(pw[2])};
  char out[3][128];
  char* outs[3] = {out[0], out[1], out[2]};
  std::memset(out, '#', sizeof out);
  // The null first argument stands where a region could be passed. The last argument is the
  // capacity of one buffer, not of the whole array.
  ASSERT_EQ(schemehash::scrypt_crypt_make_many(nullptr, passwords, lengths, settings, 3, outs,
                                               sizeof out[0]),
            0);
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(settings[i]);
    EXPECT_EQ(std::string(out[i]), make(pw[i], settings[i]));
  }

  // `4` against `5` is N = 2^6 against 2^7, enough to refuse the batch.
  const char* other[2] = {"$7$4/..../....salt", "$7$5/..../....salt"};
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(schemehash::scrypt_crypt_make_many(nullptr, passwords, lengths, other, 2, outs,
                                               sizeof out[0]),
            -1);
  const std::string nul("p\0w", 3);
  const std::uint8_t* with_nul[2] = {bytes(pw[0]), bytes(nul)};
  const std::uint32_t nul_lengths[2] = {2, 3};
  // The same two passwords are used with the settings in both orders, so the NUL falls first to
  // passlib's form and then to "$7$".
  const char* seven_then_passlib[2] = {settings[0], settings[1]};
  const char* passlib_then_seven[2] = {settings[1], settings[0]};
  EXPECT_EQ(schemehash::scrypt_crypt_make_many(nullptr, with_nul, nul_lengths, seven_then_passlib,
                                               2, outs, sizeof out[0]),
            0)
      << "passlib's form carries a NUL";
  EXPECT_EQ(schemehash::scrypt_crypt_make_many(nullptr, with_nul, nul_lengths, passlib_then_seven,
                                               2, outs, sizeof out[0]),
            -1);
  // The successful call before this one left values in both buffers, so these checks show that the
  // refusal clears them, including the one whose own password and setting were fine.
  EXPECT_EQ(out[0][0], '\0');
  EXPECT_EQ(out[1][0], '\0');
}

TEST(ScryptCrypt, MakeHonoursTheCapacity) {
  const std::string setting = "$7$06..../....salt";
  const std::string full = make("pw", setting);
  // 18 characters of setting, a `$` and 43 of hash.
  ASSERT_EQ(full.size(), 62U);
  char out[72];
  std::memset(out, '#', sizeof out);
  // 62 holds the characters but not the NUL. The refusal writes a single NUL and no partial value,
  // so out[1] keeps its fill.
  EXPECT_EQ(scrypt_crypt_make(bytes("pw"), 2, setting.c_str(), out, 62), -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  // 63 is the smallest capacity that works; the NUL lands at out[62] and out[63] must stay
  // untouched.
  EXPECT_EQ(scrypt_crypt_make(bytes("pw"), 2, setting.c_str(), out, 63), 62);
  EXPECT_EQ(std::string(out), full);
  EXPECT_EQ(out[63], '#');
}

}  // namespace
