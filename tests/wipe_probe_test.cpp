// Reads the assembly of tests/wipe_probe.cpp (x86-64 or 32-bit x86, AT&T
// syntax, as g++ and clang++ write it) and checks that mem_zero's stores of
// zero into a dead buffer are there after the buffer's last use, and, as the
// control, that a plain memset of the same buffer left no store at all there.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Instruction {
  std::string mnemonic;
  std::vector<std::string> operands;
};

std::string read_probe() {
  std::ifstream in(SCHEMEHASH_WIPE_PROBE_ASM);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])) != 0) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])) != 0) --e;
  return s.substr(b, e - b);
}

// Operands split at the commas outside parentheses: "8(%rsp,%rax)" is one.
std::vector<std::string> split_operands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (const char c : s) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!trim(cur).empty()) out.push_back(trim(cur));
  return out;
}

// The instructions of function `name`, from its label to its .size line,
// without directives, labels and comments; "rep stosq" keeps its prefix.
std::vector<Instruction> function_body(const std::string& asm_text, const std::string& name) {
  std::vector<Instruction> body;
  std::istringstream lines(asm_text);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (!inside) {
      inside = line == name + ":";
      continue;
    }
    if (line.rfind(".size", 0) == 0 && line.find(name) != std::string::npos) break;
    if (line.empty() || line[0] == '.' || line.back() == ':') continue;
    Instruction insn;
    std::size_t sp = line.find_first_of(" \t");
    insn.mnemonic = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : trim(line.substr(sp));
    if (insn.mnemonic == "rep" || insn.mnemonic == "lock") {
      sp = rest.find_first_of(" \t");
      insn.mnemonic += " " + rest.substr(0, sp);
      rest = sp == std::string::npos ? "" : trim(rest.substr(sp));
    }
    insn.operands = split_operands(rest);
    body.push_back(insn);
  }
  return body;
}

// One name per register, whatever part of it an operand names: %rax, %eax,
// %ax and %al are "ax"; %r9, %r9d are "r9"; %xmm3, %ymm3, %zmm3 are "v3".
std::string register_name(std::string r) {
  if (r.empty() || r[0] != '%') return "";
  r.erase(0, 1);
  for (const char* v : {"xmm", "ymm", "zmm"}) {
    if (r.rfind(v, 0) == 0) return "v" + r.substr(3);
  }
  if (r.size() >= 2 && r[0] == 'r' && std::isdigit(static_cast<unsigned char>(r[1])) != 0) {
    while (!r.empty() && std::isalpha(static_cast<unsigned char>(r.back())) != 0) r.pop_back();
    return r;
  }
  if (r.size() == 3 && (r[0] == 'r' || r[0] == 'e')) r.erase(0, 1);
  if (r == "al" || r == "bl" || r == "cl" || r == "dl") return std::string(1, r[0]) + "x";
  if (r == "sil" || r == "dil" || r == "bpl" || r == "spl") return r.substr(0, 2);
  return r;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool is_memory(const std::string& operand) { return operand.find('(') != std::string::npos; }

struct StoresAfterLastUse {
  std::size_t calls = 0;  // calls of the two unseen functions
  std::size_t stores = 0;
  std::size_t zero_stores = 0;
};

// Counts the stores to memory after the call of wipe_probe_use, the buffer's
// last use, and among them those that store zero: the constant $0, or a
// register cleared by xor-ing it with itself and not written since. (Other
// calls, such as 32-bit x86's call that loads the program counter, are no
// use of the buffer.)
StoresAfterLastUse stores_after_last_use(const std::vector<Instruction>& body) {
  StoresAfterLastUse r;
  std::size_t from = body.size();
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Instruction& insn = body[i];
    if (!starts_with(insn.mnemonic, "call") || insn.operands.size() != 1) continue;
    if (insn.operands[0].find("wipe_probe_") != std::string::npos) ++r.calls;
    if (insn.operands[0].find("wipe_probe_use") != std::string::npos) from = i + 1;
  }
  std::set<std::string> zero;
  for (std::size_t i = from; i < body.size(); ++i) {
    const Instruction& insn = body[i];
    const std::vector<std::string>& ops = insn.operands;
    const std::string& m = insn.mnemonic;
    const bool self_xor = (starts_with(m, "xor") || starts_with(m, "pxor") ||
                           starts_with(m, "vxor") || starts_with(m, "vpxor")) &&
                          ops.size() >= 2 && ops[0] == ops[1] && ops.back() == ops[0] &&
                          !is_memory(ops[0]);
    if (starts_with(m, "rep stos") || starts_with(m, "stos")) {
      ++r.stores;
      if (zero.count("ax") != 0) ++r.zero_stores;
      continue;
    }
    if ((starts_with(m, "mov") || starts_with(m, "vmov")) && ops.size() == 2 && is_memory(ops[1])) {
      ++r.stores;
      if (ops[0] == "$0" || zero.count(register_name(ops[0])) != 0) ++r.zero_stores;
      continue;
    }
    if (ops.empty()) continue;
    const std::string written = register_name(ops.back());
    if (self_xor) {
      zero.insert(written);
    } else if (!written.empty()) {
      zero.erase(written);
    }
  }
  return r;
}

// Why the assembly cannot be read here, or empty when it can.
std::string reason_to_skip(const std::string& asm_text) {
#if !defined(__x86_64__) && !defined(__i386__)
  static_cast<void>(asm_text);
  return "the probe is read as x86 assembly, and this target is not x86";
#else
  for (const char* runtime : {"__asan_", "__ubsan_", "__msan_", "__tsan_"}) {
    if (asm_text.find(runtime) != std::string::npos) {
      return std::string("the probe was built with a sanitizer (its assembly calls ") + runtime +
             "...), whose checks change what the optimiser may remove";
    }
  }
  return "";
#endif
}

TEST(MemZero, StoresSurviveInADeadBufferAtO2) {
  const std::string asm_text = read_probe();
  ASSERT_NE(asm_text.find("wipe_probe_mem_zero_16:"), std::string::npos)
      << "no assembly of the probe at " << SCHEMEHASH_WIPE_PROBE_ASM;
  const std::string why = reason_to_skip(asm_text);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  for (const char* size : {"16", "100"}) {
    SCOPED_TRACE(::testing::Message() << size << "-byte buffer");
    const StoresAfterLastUse wiped =
        stores_after_last_use(function_body(asm_text, std::string("wipe_probe_mem_zero_") + size));
    const StoresAfterLastUse control =
        stores_after_last_use(function_body(asm_text, std::string("wipe_probe_memset_") + size));
    // Both call the two unseen functions: the scan found the bodies.
    EXPECT_EQ(wiped.calls, 2U);
    EXPECT_EQ(control.calls, 2U);
    // The control: the optimiser removed the memset of the dead buffer, so
    // the scan can tell a wipe that is gone from one that is there.
    EXPECT_EQ(control.stores, 0U);
    // mem_zero's stores are there, and all of them store zero.
    EXPECT_GT(wiped.zero_stores, 0U);
    EXPECT_EQ(wiped.zero_stores, wiped.stores);
  }
}

}  // namespace
