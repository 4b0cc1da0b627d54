// The values that schemehash-audit finds in store files: each table row a
// whole file and every value the reader hands back for it, with its line,
// its account and its text.

#include "cli/store_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using schemehash::cli::store_problem;

// "LINE ACCOUNT|- VALUE [problem]" of each value found, the file fed line
// by line as schemehash-audit feeds it (lines longer than store_line_max cut
// there, the rest of them dropped).
std::vector<std::string> found(const std::string& file) {
  schemehash::cli::store_reader r;
  schemehash::cli::store_start(&r);
  std::vector<std::string> out;
  const auto add = [&](const schemehash::cli::store_value& v) {
    std::string text = std::to_string(v.line) + " " +
                       (v.has_account ? std::string(v.account, v.account_length) : "-") + " " +
                       v.value;
    const char* const problems[] = {"", " [too long]", " [bad base64]", " [url]", " [nul]"};
    text += problems[static_cast<std::uint32_t>(v.problem)];
    out.push_back(text);
  };
  std::size_t at = 0;
  schemehash::cli::store_value v{};
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    const bool last = end == std::string::npos;
    if (last) end = file.size();
    std::size_t n = end - at;
    const bool cut = n > schemehash::cli::store_line_max;
    if (cut) n = schemehash::cli::store_line_max;
    if (schemehash::cli::store_line(&r, file.data() + at, static_cast<std::uint32_t>(n), cut, &v)) {
      add(v);
    }
    at = end + 1;
  }
  if (schemehash::cli::store_end(&r, &v)) add(v);
  schemehash::cli::store_wipe(&r);
  return out;
}

using lines = std::vector<std::string>;

TEST(StoreReader, FindsUserPasswordValuesInLdif) {
  const struct {
    const char* why;
    std::string file;
    lines values;
  } cases[] = {
      {"entries, their dn the account; one without a value is left out",
       "version: 1\n"
       "\n"
       "dn: uid=alice,ou=people,dc=example,dc=org\n"
       "objectClass: inetOrgPerson\n"
       "userPassword: {SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs\n"
       "\n"
       "dn: uid=dave,ou=people,dc=example,dc=org\n"
       "cn: Dave\n"
       "\n"
       "dn: uid=bob,ou=people,dc=example,dc=org\n"
       "userPassword: $6$a$b\n",
       {"5 uid=alice,ou=people,dc=example,dc=org {SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs",
        "11 uid=bob,ou=people,dc=example,dc=org $6$a$b"}},
      {"Base64 values and dn, folded lines joined (RFC 2849), the first line's number",
       "dn:: dWlkPWNhcm9sLG91PXBlb3BsZQ==\n"
       "userPassword:: e1NI\n"
       " QX1MNTVUVWp0aXE4RkJvclRXQVowank2ZzEyOUE9\n"
       "userPassword: {ARGON2}$argon2id$v=19$m=65536\n"
       " ,t=3,p=4$c2Fsd\n"
       " A$dGFn\n",
       {"2 uid=carol,ou=people {SHA}L55TUjtiq8FBorTWAZ0jy6g129A=",
        "4 uid=carol,ou=people {ARGON2}$argon2id$v=19$m=65536,t=3,p=4$c2FsdA$dGFn"}},
      {"the attribute in any case, with options; blanks after the colon; CRLF",
       "dn: cn=x\r\nUSERPASSWORD:   {SHA}abc\r\nuserPassword;binary: {MD5}def\r\nuserpassword:\r\n",
       {"2 cn=x {SHA}abc", "3 cn=x {MD5}def", "4 cn=x "}},
      {"comments, folded comments and other attributes say nothing",
       "# an export\n"
       "dn: cn=x\n"
       "# userPassword: {SHA}not-this\n"
       "  userPassword: {SHA}nor-this\n"
       "description: userPassword: {SHA}nor-that\n"
       "userPasswordHistory: {SHA}nor-these\n"
       "userPassword: {SHA}this\n",
       {"7 cn=x {SHA}this"}},
      {"a change record, its values after replace:",
       "dn: uid=alice,dc=example\n"
       "changetype: modify\n"
       "replace: userPassword\n"
       "userPassword: {SSHA}new\n"
       "-\n",
       {"4 uid=alice,dc=example {SSHA}new"}},
      {"a value before any dn has no account; the entry's dn ends at a blank line",
       "version: 1\nuserPassword: {SHA}first\ndn: cn=a\n\nuserPassword: {SHA}second\n",
       {"2 - {SHA}first", "5 - {SHA}second"}},
      {"a value holding colons is found whole",
       "dn: cn=w\nuserPassword: pbkdf2:sha256:600000$salt$hash\n",
       {"2 cn=w pbkdf2:sha256:600000$salt$hash"}},
      {"what cannot be read, with why",
       "dn: cn=p\n"
       "userPassword:: not base64!\n"
       "userPassword:: " +
           std::string("AAE=") +  // two bytes, the first a NUL
           "\n"
           "userPassword:< file:///etc/secret\n",
       {"2 cn=p  [bad base64]", "3 cn=p  [bad base64]", "4 cn=p  [url]"}},
      {"a dn that is no Base64",
       "dn:: ***\nuserPassword: {SHA}x\n",
       {"2 (a dn that cannot be read) {SHA}x"}},
      {"a logical line over the limit",
       "dn: cn=l\nuserPassword: {SHA}" + std::string(70000, 'A') + "\nuserPassword: {SHA}y\n",
       {"2 cn=l  [too long]", "3 cn=l {SHA}y"}},
      {"folds past the limit",
       "dn: cn=l\nuserPassword: {SHA}\n " + std::string(40000, 'A') + "\n " +
           std::string(40000, 'A') + "\n",
       {"2 cn=l  [too long]"}},
      {"the last value without a line feed",
       "dn: cn=e\nuserPassword: {SHA}end",
       {"2 cn=e {SHA}end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(found(c.file), c.values);
  }
}

TEST(StoreReader, FindsOneValueALineInOtherFiles) {
  const std::string md5_with_colons =
      "5f4dcc3b5aa765d61d8327deb882cf99"
      "ab:cd:ef:gh:ij:kl:mn:op:qr:st:uv";
  const struct {
    const char* why;
    std::string file;
    lines values;
  } cases[] = {
      {"shadow lines: the second field, locked and empty ones included",
       "root:$6$salt$hash:19000:0:99999:7:::\n"
       "daemon:*:19000:0:99999:7:::\n"
       "alice:!$6$salt$hash:19000::::::\n"
       "nobody::19000::::::\n",
       {"1 root $6$salt$hash", "2 daemon *", "3 alice !$6$salt$hash", "4 nobody "}},
      {"a passwd file's x is left out; its other fields are not values",
       "root:x:0:0:root:/root:/bin/bash\nold:{SSHA}abc:1000:1000::/home/old:/bin/sh\n",
       {"2 old {SSHA}abc"}},
      {"htpasswd lines, CRLF, comments and blank lines",
       "# users\r\nalice:$apr1$salt$hash\r\n\r\n   \r\nbob:{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\r\n",
       {"2 alice $apr1$salt$hash", "5 bob {SHA}L55TUjtiq8FBorTWAZ0jy6g129A="}},
      {"the mail server's passwd-file, extra fields after the value",
       "alice:{SHA512-CRYPT}$6$x$y:1000:1000::/home/alice::userdb_quota_rule=*:storage=1G\n",
       {"1 alice {SHA512-CRYPT}$6$x$y"}},
      {"bare values, one a line; a readable value holding colons stays whole",
       "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs\n$2y$04$x\n" + md5_with_colons + "\n",
       {"1 - {SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", "2 - $2y$04$x", "3 - " + md5_with_colons}},
      {"an unreadable line with colons splits at the first",
       "pbkdf2:sha256:600000$salt$hash\n",
       {"1 pbkdf2 sha256"}},
      {"what stands before the colon is itself a value: never an account",
       "$1$NaCl$Uf4zpkUiYyT1j95g85D781:trailing\n",
       {"1 - $1$NaCl$Uf4zpkUiYyT1j95g85D781:trailing"}},
      {"a line over the limit keeps its account",
       "alice:{SHA}" + std::string(70000, 'A') + "\nbob:{SHA}x\n" + std::string(70000, 'B') + "\n",
       {"1 alice  [too long]", "2 bob {SHA}x", "3 -  [too long]"}},
      {"a NUL byte", std::string("alice:{SHA}a\0b\n", 15), {"1 alice  [nul]"}},
      {"a first line of dn: in the middle of a shadow file is a line",
       "x:y\ndn: z\n",
       {"1 x y", "2 dn  z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(found(c.file), c.values);
  }
}

}  // namespace
