// The scheme table on standard input, for the checks that run the web
// applications themselves (apps_python_check.py, apps_php_check.php): one
// command a line, one answer a line.
//
//   make <scheme> <password hex> [rounds=N] [cost=N] [memory=N] [passes=N]
//        [lanes=N] [salt=TEXT]              the value, or (refused N)
//   verify <password hex> <stored>          0, 1 or -1
//
// A password of "-" is the empty one.

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "schemehash/scheme/scheme.hpp"

namespace {

std::string from_hex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::uint32_t size32(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

std::string make(std::istringstream& in) {
  std::string name;
  std::string pw_hex;
  in >> name >> pw_hex;
  schemehash::scheme_id id{};
  if (schemehash::scheme_lookup(name.c_str(), &id) != 0) return "(unknown scheme)";
  const std::string pw = from_hex(pw_hex);
  schemehash::scheme_params p{};
  std::string salt;
  bool salted = false;
  for (std::string field; in >> field;) {
    const std::size_t eq = field.find('=');
    const std::string key = field.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
    if (key == "salt") {
      salt = value;
      salted = true;
      continue;
    }
    const auto n = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "rounds") p.rounds = n;
    if (key == "cost") p.cost = n;
    if (key == "memory") p.memory_kib = n;
    if (key == "passes") p.passes = n;
    if (key == "lanes") p.lanes = n;
  }
  if (salted) p.salt_text = salt.c_str();
  char out[schemehash::scheme_value_capacity];
  schemehash::scheme_error e{};
  const std::int32_t n =
      schemehash::scheme_make(id, &p, bytes(pw), size32(pw), out, sizeof out, &e);
  if (n < 0) return "(refused " + std::to_string(static_cast<std::uint32_t>(e.status)) + ")";
  return out;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "make") {
      std::cout << make(in) << '\n';
    } else if (verb == "verify") {
      std::string pw_hex;
      std::string stored;
      in >> pw_hex >> stored;
      const std::string pw = from_hex(pw_hex);
      std::cout << schemehash::scheme_verify(bytes(pw), size32(pw), stored.c_str()) << '\n';
    } else {
      std::cout << "?\n";
    }
    std::cout.flush();
  }
  return 0;
}
