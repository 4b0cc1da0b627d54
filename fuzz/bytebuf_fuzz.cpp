// The byte string driven by a random sequence of operations, checked after
// every step against a plain model of its content, length and capacity rules:
// an exact first allocation, growth to need + need/8 + 30, never shrinking,
// and the "Z" marker after every set or append of a run.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/support/bytebuf.hpp"

namespace {

struct Model {
  std::vector<std::uint8_t> content;
  std::uint32_t capacity = 0;
  bool has_storage = false;

  void reserve(std::uint32_t need) {
    if (!has_storage) {
      capacity = need;
      has_storage = true;
      content.clear();
    } else if (capacity < need) {
      capacity = need + need / 8 + 30;
    }
  }
};

void expect(bool ok) {
  if (!ok) std::abort();
}

void compare(const schemehash::bytebuf& b, const Model& m, bool marker) {
  expect((b.data != nullptr) == m.has_storage);
  if (!m.has_storage) return;
  expect(b.length == m.content.size());
  expect(b.capacity == m.capacity);
  expect(b.length <= b.capacity);
  expect(m.content.empty() || std::memcmp(b.data, m.content.data(), m.content.size()) == 0);
  if (marker) expect(b.length < b.capacity && b.data[b.length] == 'Z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  schemehash::bytebuf b{nullptr, 0, 0};
  Model m;
  for (int step = 0; step < 64 && in.size > 0; ++step) {
    const std::uint32_t op = in.take(1) % 7;
    const std::uint32_t n = in.take(1) % 96;
    // Runs come from a copy of the input, never from the string's own storage.
    std::vector<std::uint8_t> run(in.data, in.data + (n < in.size ? n : in.size));
    std::vector<char> text(run.begin(), run.end());
    text.push_back('\0');
    const auto run_length = static_cast<std::uint32_t>(run.size());
    const auto text_length = static_cast<std::uint32_t>(std::strlen(text.data()));
    const std::uint8_t byte = run.empty() ? 0x5a : run[0];
    bool marker = false;
    switch (op) {
      case 0:
        expect(schemehash::bytebuf_set_bytes(&b, run.data(), run_length) == 1);
        m.reserve(run_length + 1);
        m.content.assign(run.begin(), run.end());
        marker = true;
        break;
      case 1:
        expect(schemehash::bytebuf_set_str(&b, text.data()) == 1);
        m.reserve(text_length + 1);
        m.content.assign(text.data(), text.data() + text_length);
        marker = true;
        break;
      case 2:
      case 3: {
        const bool as_text = op == 3;
        const std::uint32_t k = as_text ? text_length : run_length;
        expect((as_text ? schemehash::bytebuf_append_str(&b, text.data())
                        : schemehash::bytebuf_append_bytes(&b, run.data(), k)) == 1);
        m.reserve(static_cast<std::uint32_t>(m.has_storage ? m.content.size() : 0) + k + 1);
        m.content.insert(m.content.end(), run.begin(), run.begin() + k);
        marker = true;
        break;
      }
      case 4:
        expect(schemehash::bytebuf_append_byte(&b, &byte) == 1);
        m.reserve(static_cast<std::uint32_t>(m.has_storage ? m.content.size() : 0) + 1);
        m.content.push_back(byte);
        break;
      case 5:
        expect(schemehash::bytebuf_reserve(&b, n * 3) == 1);
        m.reserve(n * 3);
        break;
      default:
        expect(schemehash::bytebuf_reserve_more(&b, n) == 1);
        m.reserve(static_cast<std::uint32_t>(m.has_storage ? m.content.size() : 0) + n);
        break;
    }
    compare(b, m, marker);
    in.data += run.size();
    in.size -= run.size();
  }
  schemehash::bytebuf_release(&b);
  return 0;
}
