// schemehash-audit run as a process over sample store files (an LDIF export,
// a shadow file, an htpasswd file, the mail server's passwd-file), each
// value made by the tool its comment names for the password "correct
// horse": the whole report compared, text and JSON, its exit status, and
// that no hash or salt of the input reaches it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using schemehash_test::Outcome;
using schemehash_test::Stdin;
using schemehash_test::Stdout;

// The files are written into a folder of this test process's own, which
// becomes the working folder, so that the report names them as given and
// tests running at once never share a file.
void write(const std::string& name, const std::string& text) {
  ASSERT_EQ(chdir(schemehash_test::private_dir().c_str()), 0);
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

Outcome audit(const std::vector<std::string>& args, const Stdin& in = Stdin{std::string(), {}},
              Stdout out = Stdout::pipe) {
  std::vector<std::string> argv = {"schemehash-audit"};
  argv.insert(argv.end(), args.begin(), args.end());
  return schemehash_test::run_program(SCHEMEHASH_AUDIT_PATH, argv, out, in);
}

// slappasswd -h {SSHA}, slappasswd -h {CRYPT} -c $6$%.16s (in Base64, as
// ldapsearch writes it, folded at 76 columns), schemehash-make -s ARGON2ID
// --form ldap (folded), a bcrypt value of cost 31 under {CRYPT}, a {PLAIN}
// value that no form reads, htpasswd -B -C 12's value under {CRYPT}; dave
// has no userPassword.
const std::string ldif =
    "version: 1\n"
    "\n"
    "dn: uid=alice,ou=people,dc=example,dc=org\n"
    "objectClass: inetOrgPerson\n"
    "uid: alice\n"
    "userPassword: {SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs\n"
    "\n"
    "dn: uid=bob,ou=people,dc=example,dc=org\n"
    "userPassword:: e0NSWVBUfSQ2JG1EMXpEVTg3RjdzZWt5czIkczhoV05GLllCd0ZKYWxLVmtjQkV1\n"
    " YXB5NUFwR3lrN2g3cU9Uc2NUVGt2cWxySzU4Q2tJQkhEenBEb0ZxVXQwazdGWDQuSzR1Y3VIYUFx\n"
    " NURLTng2RTA=\n"
    "\n"
    "dn: uid=carol,ou=people,dc=example,dc=org\n"
    "userPassword: {ARGON2}$argon2id$v=19$m=65536,t=3,p=4$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTX\n"
    " D4S/olz3fhgFTuOfMM1/uF1PLYFU2ofmbY\n"
    "\n"
    "dn: uid=dave,ou=people,dc=example,dc=org\n"
    "cn: Dave\n"
    "\n"
    "dn: uid=erin,ou=people,dc=example,dc=org\n"
    "userPassword: {CRYPT}$2b$31$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6\n"
    "\n"
    "dn: uid=frank,ou=people,dc=example,dc=org\n"
    "userPassword: {PLAIN}correct horse\n"
    "userPassword: {CRYPT}$2y$12$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i\n";

// mkpasswd -m yescrypt, locked and empty fields, slappasswd's $6$ (and the
// same locked), passlib's md5_crypt.
const std::string shadow =
    "root:$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/"
    "iQ3lQ.fKXt1:19000:0:99999:7:::\n"
    "daemon:*:19000:0:99999:7:::\n"
    "bin:!:19000:0:99999:7:::\n"
    "alice:$6$mD1zDU87F7sekys2$s8hWNF."
    "YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k7FX4."
    "K4ucuHaAq5DKNx6E0:19000:0:99999:7:::\n"
    "bob:!$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k7FX4."
    "K4ucuHaAq5DKNx6E0:19000:0:99999:7:::\n"
    "carol:!!:19000::::::\n"
    "dave::19000::::::\n"
    "erin:$1$s/I7.JeV$Yp4j5S.uGwCzlmU0ua.0k/:19000:0:99999:7:::\n";

// htpasswd -B -C 4, htpasswd -m, htpasswd -s.
const std::string htpasswd =
    "alice:$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i\n"
    "bob:$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/\n"
    "carol:{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n";

// doveadm pw -s SHA512-CRYPT and -s BLF-CRYPT, a {PLAIN} password, and
// schemehash-make -s SSHA512 --salt-hex 4e61436c.
const std::string passwd_file =
    "alice:{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
    "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.:1000:1000::/home/alice::userdb_quota_rule=*:storage=1G\n"
    "bob:{BLF-CRYPT}$2y$05$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW:1001:1001::/home/"
    "bob\n"
    "carol:{PLAIN}secret:1002:1002::/home/carol\n"
    "dave:{SSHA512}"
    "xdqJoPZy0z2ISyVALjTvBo5x9AkjiFnWKH0NsOP4U82KzmxCREKHlAwAwogawzZlmhW7qTj1fJZE7cutA"
    "pWFGE5hQ2w=:1003:1003::/home/dave\n";

const std::string site_policy =
    "# comment lines and blank lines are ignored\n"
    "default ARGON2ID memory=65536 passes=3 lanes=4\n"
    "accept YESCRYPT cost>=5\n"
    "accept SHA512-CRYPT rounds>=100000\n"
    "accept BCRYPT cost>=12\n"
    "accept SSHA512\n";

void write_samples() {
  write("export.ldif", ldif);
  write("shadow", shadow);
  write("htpasswd", htpasswd);
  write("passwd-file", passwd_file);
  write("site.policy", site_policy);
}

// The built-in policy: Argon2id and bcrypt of cost 12 pass; {SSHA} and
// SHA-512-crypt, which OWASP does not list, need an update; cost 31 is over
// the work budget.
TEST(AuditCli, ReportsAnLdifExportUnderTheBuiltInPolicy) {
  write_samples();
  const Outcome r = audit({"export.ldif"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "FILE:LINE       ACCOUNT                                SCHEME        FORM  PARAMETERS       "
      " "
      "                           VERDICT       REASON\n"
      "export.ldif:6   uid=alice,ou=people,dc=example,dc=org  SSHA          ldap  salt-bytes=4     "
      " "
      "                           needs-update  {SSHA} is not accepted\n"
      "export.ldif:9   uid=bob,ou=people,dc=example,dc=org    SHA512-CRYPT  ldap  rounds=5000 "
      "salt-bytes=16                    needs-update  SHA512-CRYPT is not accepted\n"
      "export.ldif:14  uid=carol,ou=people,dc=example,dc=org  ARGON2ID      ldap  memory=65536 "
      "passes=3 lanes=4 salt-bytes=16  ok\n"
      "export.ldif:21  uid=erin,ou=people,dc=example,dc=org   BCRYPT        ldap  cost=31 "
      "salt-bytes=16                        unreadable    its check would take 24 hours on one "
      "core, over the work budget of 10 seconds\n"
      "export.ldif:24  uid=frank,ou=people,dc=example,dc=org  -             -     -                "
      " "
      "                           unreadable    none of the forms read here, or malformed\n"
      "export.ldif:25  uid=frank,ou=people,dc=example,dc=org  BCRYPT-2Y     ldap  cost=12 "
      "salt-bytes=16                        ok\n"
      "\n"
      "SCHEME        ok  needs-update  unreadable  no-password  total\n"
      "SSHA           0             1           0            0      1\n"
      "SHA512-CRYPT   0             1           0            0      1\n"
      "BCRYPT         0             0           1            0      1\n"
      "BCRYPT-2Y      1             0           0            0      1\n"
      "ARGON2ID       1             0           0            0      1\n"
      "-              0             0           1            0      1\n"
      "total          2             2           2            0      6\n");
  // --policy default is the same policy.
  EXPECT_EQ(audit({"--policy", "default", "export.ldif"}).out, r.out);
}

TEST(AuditCli, ReportsShadowHtpasswdAndPasswdFileLinesUnderASitesPolicy) {
  write_samples();
  const Outcome r = audit({"--policy", "site.policy", "shadow", "htpasswd", "passwd-file"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "FILE:LINE      ACCOUNT  SCHEME        FORM     PARAMETERS                 VERDICT     "
            "  REASON\n"
            "shadow:1       root     YESCRYPT      plain    cost=5 salt-bytes=16       ok\n"
            "shadow:2       daemon   -             -        -                          no-password "
            "  the field is locked\n"
            "shadow:3       bin      -             -        -                          no-password "
            "  the field is locked\n"
            "shadow:4       alice    SHA512-CRYPT  plain    rounds=5000 salt-bytes=16  "
            "needs-update  rounds 5000 below 100000\n"
            "shadow:5       bob      -             -        -                          no-password "
            "  the field is locked\n"
            "shadow:6       carol    -             -        -                          no-password "
            "  the field is locked\n"
            "shadow:7       dave     -             -        -                          no-password "
            "  the field is empty\n"
            "shadow:8       erin     MD5-CRYPT     plain    salt-bytes=8               "
            "needs-update  MD5-CRYPT is not accepted\n"
            "htpasswd:1     alice    BCRYPT-2Y     plain    cost=4 salt-bytes=16       "
            "needs-update  cost 4 below 12\n"
            "htpasswd:2     bob      APR1          plain    salt-bytes=8               "
            "needs-update  APR1 is not accepted\n"
            "htpasswd:3     carol    SHA           ldap     -                          "
            "needs-update  {SHA} is not accepted\n"
            "passwd-file:1  alice    SHA512-CRYPT  dovecot  rounds=5000 salt-bytes=16  "
            "needs-update  rounds 5000 below 100000\n"
            "passwd-file:2  bob      BCRYPT-2Y     dovecot  cost=5 salt-bytes=16       "
            "needs-update  cost 5 below 12\n"
            "passwd-file:3  carol    -             -        -                          unreadable  "
            "  none of the forms read here, or malformed\n"
            "passwd-file:4  dave     SSHA512       ldap     salt-bytes=4               ok\n"
            "\n"
            "SCHEME        ok  needs-update  unreadable  no-password  total\n"
            "SHA            0             1           0            0      1\n"
            "SSHA512        1             0           0            0      1\n"
            "MD5-CRYPT      0             1           0            0      1\n"
            "APR1           0             1           0            0      1\n"
            "SHA512-CRYPT   0             2           0            0      2\n"
            "BCRYPT-2Y      0             2           0            0      2\n"
            "YESCRYPT       1             0           0            0      1\n"
            "-              0             0           1            5      6\n"
            "total          2             7           1            5     15\n");
}

TEST(AuditCli, JsonIsOneObjectPerValueAndNothingElse) {
  write_samples();
  const Outcome r = audit({"--json", "export.ldif"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "{\"file\":\"export.ldif\",\"line\":6,\"account\":\"uid=alice,ou=people,dc=example,dc="
      "org\",\"scheme\":\"SSHA\",\"form\":\"ldap\",\"params\":{\"salt-bytes\":4},\"verdict\":"
      "\"needs-update\",\"reason\":\"{SSHA} is not accepted\"}\n"
      "{\"file\":\"export.ldif\",\"line\":9,\"account\":\"uid=bob,ou=people,dc=example,dc="
      "org\",\"scheme\":\"SHA512-CRYPT\",\"form\":\"ldap\",\"params\":{\"rounds\":5000,"
      "\"salt-bytes\":16},\"verdict\":\"needs-update\",\"reason\":\"SHA512-CRYPT is not "
      "accepted\"}\n"
      "{\"file\":\"export.ldif\",\"line\":14,\"account\":\"uid=carol,ou=people,dc=example,dc="
      "org\",\"scheme\":\"ARGON2ID\",\"form\":\"ldap\",\"params\":{\"memory\":65536,"
      "\"passes\":3,\"lanes\":4,\"salt-bytes\":16},\"verdict\":\"ok\",\"reason\":null}\n"
      "{\"file\":\"export.ldif\",\"line\":21,\"account\":\"uid=erin,ou=people,dc=example,dc="
      "org\",\"scheme\":\"BCRYPT\",\"form\":\"ldap\",\"params\":{\"cost\":31,\"salt-bytes\":"
      "16},\"verdict\":\"unreadable\",\"reason\":\"its check would take 24 hours on one core, "
      "over the work budget of 10 seconds\"}\n"
      "{\"file\":\"export.ldif\",\"line\":24,\"account\":\"uid=frank,ou=people,dc=example,dc="
      "org\",\"scheme\":null,\"form\":null,\"params\":{},\"verdict\":\"unreadable\","
      "\"reason\":\"none of the forms read here, or malformed\"}\n"
      "{\"file\":\"export.ldif\",\"line\":25,\"account\":\"uid=frank,ou=people,dc=example,dc="
      "org\",\"scheme\":\"BCRYPT-2Y\",\"form\":\"ldap\",\"params\":{\"cost\":12,\"salt-"
      "bytes\":16},\"verdict\":\"ok\",\"reason\":null}\n");
  // A bare value has no account; standard input is "-".
  const Outcome bare = audit({"--json"}, Stdin{"$1$s/I7.JeV$Yp4j5S.uGwCzlmU0ua.0k/\n", {}});
  EXPECT_EQ(bare.out,
            "{\"file\":\"-\",\"line\":1,\"account\":null,\"scheme\":\"MD5-CRYPT\",\"form\":"
            "\"plain\",\"params\":{\"salt-bytes\":8},\"verdict\":\"needs-update\",\"reason\":"
            "\"MD5-CRYPT is not accepted\"}\n");
  // Nothing but the objects, even where no value is found.
  EXPECT_EQ(audit({"--json"}, Stdin{"dn: cn=x\ncn: x\n", {}}).out, "");
}

// Accounts are shown as they are where they are text, and never as control
// characters or broken UTF-8: escaped in JSON, "?" in the text, whose
// columns count characters.
TEST(AuditCli, ShowsEveryAccountSafely) {
  const std::string odd =
      "a\"b\\c\x01"
      "d:{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n"
      "\xc3\xa9t\xc3\xa9:{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n"
      "\xff\xc3(:$1$s/I7.JeV$Yp4j5S.uGwCzlmU0ua.0k/\n"
      "\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf:!\n";
  const Outcome json = audit({"--json"}, Stdin{odd, {}});
  EXPECT_EQ(
      json.out,
      "{\"file\":\"-\",\"line\":1,\"account\":\"a\\\"b\\\\c\\u0001d\",\"scheme\":\"SHA\","
      "\"form\":\"ldap\",\"params\":{},\"verdict\":\"needs-update\",\"reason\":\"{SHA} is not "
      "accepted\"}\n"
      "{\"file\":\"-\",\"line\":2,\"account\":\"\xc3\xa9t\xc3\xa9\",\"scheme\":\"SHA\","
      "\"form\":\"ldap\",\"params\":{},\"verdict\":\"needs-update\",\"reason\":\"{SHA} is not "
      "accepted\"}\n"
      "{\"file\":\"-\",\"line\":3,\"account\":\"\\ufffd\\ufffd(\",\"scheme\":\"MD5-CRYPT\","
      "\"form\":\"plain\",\"params\":{\"salt-bytes\":8},\"verdict\":\"needs-update\","
      "\"reason\":\"MD5-CRYPT is not accepted\"}\n"
      // A surrogate, a code point past U+10FFFF and an overlong "/".
      "{\"file\":\"-\",\"line\":4,\"account\":\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"
      "\\ufffd\\ufffd\\ufffd\",\"scheme\":null,\"form\":null,\"params\":{},\"verdict\":\"no-"
      "password\",\"reason\":\"the field is locked\"}\n");
  const Outcome text = audit({}, Stdin{odd, {}});
  EXPECT_EQ(text.out,
            "FILE:LINE  ACCOUNT    SCHEME     FORM   PARAMETERS    VERDICT       REASON\n"
            "-:1        a\"b\\c?d    SHA        ldap   -             needs-update  {SHA} is not "
            "accepted\n"
            "-:2        \xc3\xa9t\xc3\xa9        SHA        ldap   -             needs-update  "
            "{SHA} is not accepted\n"
            "-:3        ?"
            "?(        MD5-CRYPT  plain  salt-bytes=8  needs-update  MD5-CRYPT is not "
            "accepted\n"
            "-:4        ?????????  -          -      -             no-password   the field is "
            "locked\n"
            "\n"
            "SCHEME     ok  needs-update  unreadable  no-password  total\n"
            "SHA         0             2           0            0      2\n"
            "MD5-CRYPT   0             1           0            0      1\n"
            "-           0             0           0            1      1\n"
            "total       0             3           0            1      4\n");
}

// The report is for sharing: no part of a hash or salt of the input is in
// it, in either form, nor the text of a {PLAIN} value.
TEST(AuditCli, NeverPrintsAHashOrASalt) {
  write_samples();
  std::string reports;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export.ldif", "shadow", "htpasswd", "passwd-file"},
        std::vector<std::string>{"--json", "export.ldif", "shadow", "htpasswd", "passwd-file"}}) {
    reports += audit(args).out;
  }
  ASSERT_NE(reports.find("uid=frank"), std::string::npos);
  ASSERT_NE(reports.find("\"account\":\"dave\""), std::string::npos);
  // The salts and the first characters of the hashes, digests and Base64
  // of the samples.
  for (const char* secret :
       {"Ki+Q9Ri8", "e0NSWVBU", "mD1zDU87", "s8hWNF.Y", "c2NoZW1l",      "3bndM7yT",
        "D4S/olz3", "5wJ9ZsUY", "3FK0i5WM", "LKfOYidd", "IBba/r3l",      "MCAy1UJ3",
        "s/I7.JeV", "Yp4j5S.u", "Y13a3Oma", "hY/H0yTK", "L55TUjti",      "UR1qqtbD",
        "tc8ycCZn", "LwtrBxhq", "xdqJoPZy", "GE5hQ2w",  "correct horse", "secret"}) {
    EXPECT_EQ(reports.find(secret), std::string::npos) << secret;
  }
  // No stored value's text at all: none holds no "$", and no report does.
  EXPECT_EQ(reports.find('$'), std::string::npos);
}

TEST(AuditCli, ExitsWith0WhenEveryValueIsOkOrHasNoPassword) {
  const std::string fine =
      "root:$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1:19000::::::\n"
      "daemon:*:19000::::::\n";
  const Outcome r = audit({}, Stdin{fine, {}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "FILE:LINE  ACCOUNT  SCHEME    FORM   PARAMETERS            VERDICT      REASON\n"
            "-:1        root     YESCRYPT  plain  cost=5 salt-bytes=16  ok\n"
            "-:2        daemon   -         -      -                     no-password  the field is "
            "locked\n"
            "\n"
            "SCHEME    ok  needs-update  unreadable  no-password  total\n"
            "YESCRYPT   1             0           0            0      1\n"
            "-          0             0           0            1      1\n"
            "total      1             0           0            1      2\n");
  // "-" is standard input too; nothing found is nothing wrong.
  EXPECT_EQ(audit({"-"}, Stdin{fine, {}}).out, r.out);
  const Outcome empty = audit({}, Stdin{"", {}});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out,
            "SCHEME  ok  needs-update  unreadable  no-password  total\n"
            "total    0             0           0            0      0\n");
  // A line whose value is unreadable is a finding: 3.
  EXPECT_EQ(audit({}, Stdin{"x:{PLAIN}pw\n", {}}).status, 3);
}

TEST(AuditCli, AFileThatCannotBeReadIs2AndTheOthersAreReadAllTheSame) {
  write_samples();
  const Outcome r = audit({"--json", "no-such-file", "htpasswd", "/"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "schemehash-audit: cannot open no-such-file: No such file or directory\n"
            "schemehash-audit: cannot read /: Is a directory\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  EXPECT_NE(r.out.find("\"account\":\"carol\""), std::string::npos) << r.out;
  // Standard input that cannot be read.
  const Outcome in = audit({}, Stdin{{}, "/"});
  EXPECT_EQ(in.status, 2);
  EXPECT_EQ(in.err, "schemehash-audit: cannot read -: Is a directory\n");
}

TEST(AuditCli, RefusesAPolicyOrOptionsItCannotReadBeforeReadingAnything) {
  write_samples();
  write("bad.policy", "default ARGON2ID\naccept BCRYPT cost>=40\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--policy", "bad.policy", "htpasswd"},
       "schemehash-audit: policy bad.policy line 2: cost takes a number up to 31 for BCRYPT\n"},
      {{"--policy", "no.policy", "htpasswd"},
       "schemehash-audit: cannot open the policy file no.policy: No such file or directory\n"},
      {{"--policy", "-", "htpasswd"},
       "schemehash-audit: --policy takes a file or default, not standard input\n"},
      {{"--policy"}, "schemehash-audit: missing value for --policy\n"},
      {{"--work-budget", "0", "htpasswd"},
       "schemehash-audit: --work-budget takes a number of seconds from 1 to 86400, not 0\n"},
      {{"--verbose", "htpasswd"}, "schemehash-audit: unknown option: --verbose\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = audit(c.args, Stdin{{}, "/"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // After "--" every argument is a file.
  write("--json", htpasswd);
  const Outcome named = audit({"--", "--json"});
  EXPECT_EQ(named.status, 3);
  EXPECT_EQ(named.out.rfind("FILE:LINE", 0), 0U) << named.out;
  // A work budget of its own: bcrypt at cost 15 is over one second.
  const Outcome tight =
      audit({"--work-budget", "1", "--json"},
            Stdin{"$2b$15$abcdefghijklmnopqrstuujydOTSfIH/d5oUHpsygqV5X9xJLQc6e\n", {}});
  EXPECT_NE(tight.out.find("\"verdict\":\"unreadable\",\"reason\":\"its check would take 1.3 "
                           "seconds on one core, over the work budget of 1 second\""),
            std::string::npos)
      << tight.out;
}

TEST(AuditCli, HelpVersionAndAFailedWrite) {
  const Outcome help = audit({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: schemehash-audit [--policy FILE] [--work-budget SECONDS] "
                           "[--json] [FILE]...\n",
                           0),
            0U)
      << help.out;
  for (const char* words :
       {"LDIF", "shadow", "htpasswd", "passwd-file", "no-password", "OWASP", "Exit status: 0"}) {
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
  }
  const Outcome version = audit({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("schemehash-audit ") + SCHEMEHASH_VERSION + "\n");
  const Outcome full =
      audit({}, Stdin{"x:{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n", {}}, Stdout::dev_full);
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err.rfind("schemehash-audit: cannot write to standard output: ", 0), 0U)
      << full.err;
}

}  // namespace
