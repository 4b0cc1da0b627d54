<?php
// The PHP applications' stores against the library, both ways, through
// tests/scheme_probe.cpp:
//
//   phpass as WordPress ships it (Debian's wordpress package, its
//       wp-includes/class-phpass.php): the values PasswordHash(8, true)
//       makes check with the right password only, the library's check in
//       its CheckPassword, and from the same setting crypt_private makes the
//       library's very text; "$H$" as phpBB writes it;
//   WordPress 6.8's bcrypt, which Debian's WordPress 6.1 does not have yet:
//       wp_hash_password and wp_check_password as WordPress 6.8 defines them
//       (pluggable.php: trim, the 4096-byte limit, "$wp" and bcrypt of
//       Base64 of HMAC-SHA-384 under "wp-sha384"), on PHP's own hash_hmac,
//       password_hash, password_verify and crypt;
//   Drupal 7's "$S$" (no Drupal 7 in Debian): its _password_crypt as
//       Drupal 7's password.inc defines it, on PHP's hash('sha512').
//
// Seeded by SCHEMEHASH_DIFF_SEED; exits 77 (skipped) where the wordpress
// package is not installed.
//
//     php apps_php_check.php PROBE

$phpass_file = '/usr/share/wordpress/wp-includes/class-phpass.php';
if (!is_readable($phpass_file)) {
    echo "WordPress's class-phpass.php is not installed: skipped\n";
    exit(77);
}
require $phpass_file;

$seed = intval(getenv('SCHEMEHASH_DIFF_SEED') ?: '20270301', 0);
echo "SCHEMEHASH_DIFF_SEED=$seed; PHP " . PHP_VERSION . "\n";
mt_srand($seed);

$probe = proc_open([$argv[1]], [0 => ['pipe', 'r'], 1 => ['pipe', 'w']], $pipes);
if (!is_resource($probe)) {
    fwrite(STDERR, "cannot start the probe\n");
    exit(1);
}

function ask(string $line): string
{
    global $pipes;
    fwrite($pipes[0], $line . "\n");
    fflush($pipes[0]);
    return rtrim(fgets($pipes[1]), "\n");
}

function hexed(string $s): string
{
    return $s === '' ? '-' : bin2hex($s);
}

$checks = 0;
$failures = 0;

function expect(string $what, $got, $wanted): void
{
    global $checks, $failures;
    ++$checks;
    if ($got !== $wanted) {
        ++$failures;
        echo "FAIL $what: got " . var_export($got, true) . ', wanted ' . var_export($wanted, true) . "\n";
    }
}

function ours_verify(string $pw, string $stored): string
{
    return ask('verify ' . hexed($pw) . ' ' . $stored);
}

// Any bytes, NUL and blanks at the ends included.
function password(): string
{
    $pool = "abcXYZ019 \t\n\r\v\0\x7f\x80\xc3\xa9\xff!\$";
    $n = mt_rand(0, 40);
    $s = '';
    for ($i = 0; $i < $n; ++$i) {
        $s .= $pool[mt_rand(0, strlen($pool) - 1)];
    }
    return $s;
}

function crypt_salt(int $n, string $alphabet): string
{
    $s = '';
    for ($i = 0; $i < $n; ++$i) {
        $s .= $alphabet[mt_rand(0, strlen($alphabet) - 1)];
    }
    return $s;
}

const ITOA64 = './0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const BCRYPT64 = './ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

// WordPress 6.8's wp_hash_password and wp_check_password, with no
// $wp_hasher set and the default bcrypt, at `cost`.
function wp_hash_password_68(string $password, int $cost): string
{
    if (strlen($password) > 4096) {
        return '*';
    }
    $password_to_hash = base64_encode(hash_hmac('sha384', trim($password), 'wp-sha384', true));
    return '$wp' . password_hash($password_to_hash, PASSWORD_BCRYPT, ['cost' => $cost]);
}

function wp_check_password_68(string $password, string $hash): bool
{
    if (strlen($password) > 4096) {
        return false;
    }
    $password_to_verify = base64_encode(hash_hmac('sha384', $password, 'wp-sha384', true));
    return password_verify($password_to_verify, substr($hash, 3));
}

// Drupal 7's _password_crypt('sha512', ...) and user_check_password's test.
function drupal7_crypt(string $password, string $setting)
{
    if (strlen($password) > 512) {
        return false;
    }
    $setting = substr($setting, 0, 12);
    $count_log2 = strpos(ITOA64, $setting[3]);
    if ($setting[0] !== '$' || $setting[2] !== '$' || $count_log2 < 7 || $count_log2 > 30) {
        return false;
    }
    $salt = substr($setting, 4, 8);
    $count = 1 << $count_log2;
    $hash = hash('sha512', $salt . $password, true);
    do {
        $hash = hash('sha512', $hash . $password, true);
    } while (--$count);
    $phpass = new PasswordHash(8, true);
    return substr($setting . $phpass->encode64($hash, strlen($hash)), 0, 55);
}

// --- phpass -------------------------------------------------------------------
$wordpress_hasher = new PasswordHash(8, true);
for ($case = 0; $case < 12; ++$case) {
    $pw = password();
    $theirs = $wordpress_hasher->HashPassword($pw);
    expect("phpass $case: $theirs with ours", ours_verify($pw, $theirs), '0');
    expect("phpass $case: with ours, wrong password", ours_verify($pw . 'x', $theirs), '1');
    $h = '$H$' . substr($theirs, 3);
    expect("phpass $case: phpBB's $h with ours", ours_verify($pw, $h), '0');
    $cost = mt_rand(7, 12);
    $salt = crypt_salt(8, ITOA64);
    $ours = ask('make PHPASS ' . hexed($pw) . " cost=$cost salt=$salt");
    expect("phpass $case: $ours in class-phpass.php", $wordpress_hasher->CheckPassword($pw, $ours), true);
    expect("phpass $case: ours, wrong password", $wordpress_hasher->CheckPassword($pw . 'x', $ours), false);
    expect("phpass $case: crypt_private of the same setting", $wordpress_hasher->crypt_private($pw, substr($ours, 0, 12)), $ours);
}
$long = str_repeat('k', 4096);
$theirs = $wordpress_hasher->HashPassword($long);
expect('phpass: 4096 bytes with ours', ours_verify($long, $theirs), '0');
expect('phpass: 4097 bytes refused by both', [$wordpress_hasher->HashPassword($long . 'k'), ask('make PHPASS ' . hexed($long . 'k'))], ['*', '(refused 9)']);

// --- WordPress 6.8 ------------------------------------------------------------
for ($case = 0; $case < 8; ++$case) {
    $pw = password();
    $cost = mt_rand(4, 5);
    $theirs = wp_hash_password_68($pw, $cost);
    // Both check the password as given: its value was made of it trimmed.
    $given = mt_rand(0, 1) ? $pw : trim($pw);
    expect("WordPress $case: $theirs with ours", ours_verify($given, $theirs), wp_check_password_68($given, $theirs) ? '0' : '1');
    expect("WordPress $case: the trimmed password", ours_verify(trim($pw), $theirs), '0');
    expect("WordPress $case: wrong password", ours_verify(trim($pw) . 'x', $theirs), '1');
    $salt = crypt_salt(21, BCRYPT64) . '.Oeu'[mt_rand(0, 3)];
    $ours = ask('make WORDPRESS ' . hexed($pw) . " cost=$cost salt=$salt");
    expect("WordPress $case: $ours in wp_check_password", wp_check_password_68(trim($pw), $ours), true);
    expect("WordPress $case: ours, wrong password", wp_check_password_68(trim($pw) . 'x', $ours), false);
    // From the same salt, PHP's bcrypt of the same pre-hash.
    $key = base64_encode(hash_hmac('sha384', trim($pw), 'wp-sha384', true));
    expect("WordPress $case: crypt of the same salt", '$wp' . crypt($key, sprintf('$2y$%02d$', $cost) . $salt), $ours);
    // "$2b$", as crypt writes it from such a setting.
    $b = '$wp' . crypt($key, sprintf('$2b$%02d$', $cost) . $salt);
    expect("WordPress $case: $b with ours", ours_verify(trim($pw), $b), '0');
}
expect('WordPress: 4097 bytes', [wp_hash_password_68(str_repeat('k', 4097), 4), ask('make WORDPRESS ' . hexed(str_repeat('k', 4097)) . ' cost=4')], ['*', '(refused 9)']);

// --- Drupal 7 -----------------------------------------------------------------
for ($case = 0; $case < 8; ++$case) {
    $pw = password();
    $cost = mt_rand(7, 10);
    $setting = '$S$' . ITOA64[$cost] . crypt_salt(8, ITOA64);
    $theirs = drupal7_crypt($pw, $setting);
    expect("Drupal 7 $case: $theirs with ours", ours_verify($pw, $theirs), '0');
    expect("Drupal 7 $case: wrong password", ours_verify($pw . 'x', $theirs), '1');
    $ours = ask('make DRUPAL7 ' . hexed($pw) . " cost=$cost salt=" . substr($setting, 4));
    expect("Drupal 7 $case: made from the same setting", $ours, $theirs);
}

fclose($pipes[0]);
proc_close($probe);
echo "$checks checks, $failures failed\n";
exit($failures ? 1 : 0);
