#include "cli/line_chunks.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "schemehash/support/bytes.hpp"

namespace schemehash::cli {

std::atomic<bool> input_stop{false};

namespace {

// The wake-up of wake_input: a pipe whose read end the reader polls beside
// standard input.
int wake_pipe[2] = {-1, -1};

// Waits until standard input can be read or the run is to stop: false
// with errno EINTR for the stop.
bool wait_for_input() {
  for (;;) {
    if (input_stop.load()) {
      errno = EINTR;
      return false;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int n = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno != EINTR) {
      return true;  // the read reports what is wrong
    }
    if (n > 0 && fds[0].revents != 0) {
      return true;
    }
  }
}

}  // namespace

void wake_input_start() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
}

void wake_input() {
  input_stop.store(true);
  if (wake_pipe[1] >= 0) {
    const char one = 1;
    static_cast<void>(write(wake_pipe[1], &one, 1));
  }
}

secret_bytes secret_alloc(std::size_t n) {
  constexpr std::size_t page = 4096;
  const std::size_t size = (n + page - 1U) / page * page;
  secret_bytes p(new (std::align_val_t{page}) std::uint8_t[size == 0U ? page : size]);
  static_cast<void>(madvise(p.get(), size == 0U ? page : size, MADV_DONTDUMP));
  return p;
}

batch_plan plan_batch(const make_options& o, std::uint32_t lanes) {
  batch_plan b;
  b.lanes = lanes < 1U                           ? 1U
            : lanes > scheme_workspace_max_lanes ? scheme_workspace_max_lanes
                                                 : lanes;
  b.digests_only = true;
  std::uint32_t at = 0;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    std::uint32_t salt = 0;
    if ((static_cast<std::uint32_t>(scheme_takes(id, o.params.form)) & scheme_takes_salt_length) !=
        0U) {
      salt = o.fixed_salt_length != 0U ? o.fixed_salt_length : o.salt_bytes;
    }
    // The length of the scheme's values; -1 for every scheme but the digests.
    const std::int32_t n = schemehash::scheme_make_batch(id, o.params.form, nullptr, nullptr, 0,
                                                         nullptr, salt, nullptr, 0);
    if (n < 0) {
      b.digests_only = false;
      break;
    }
    b.value_offset[k] = at;
    b.value_length[k] = static_cast<std::uint32_t>(n);
    b.salt_length[k] = salt;
    b.salt_bytes += salt;
    at += static_cast<std::uint32_t>(n) + 1U;
  }
  if (b.digests_only) {
    b.line_length = at;
    b.lines = chunk_output / at;
    b.lines = b.lines < 1U ? 1U : b.lines > chunk_lines ? chunk_lines : b.lines;
    b.output = b.lines * at;
  } else {
    b.salt_bytes = 0;
    b.lines = b.lanes > slow_chunk_lines ? b.lanes : slow_chunk_lines;
    b.output = b.lines * values_room(o);
  }
  return b;
}

void fail_at(chunk* c, std::uint32_t line, const failure& why) {
  if (!c->failed || line < c->failed_at) {
    c->failed = true;
    c->failed_at = line;
    c->why = why;
  }
}

namespace {

// Standard input through a buffer of our own, by the reader's rules: the
// line feed and one carriage return before it are no part of the password,
// a last line without a line feed is a password, and no line may be longer
// than password_max bytes.
struct input {
  static constexpr std::uint32_t size = 1U << 18;
  alignas(4096) std::uint8_t data[size + short_line];
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool eof = false;
};

input in;

// Reads more of standard input into the emptied buffer, whose bytes (all
// copied into chunks by now) are wiped first; false with errno set on a
// failure.
bool refill() {
  static bool advised = false;
  if (!advised) {
    static_cast<void>(madvise(in.data, sizeof in.data / 4096U * 4096U, MADV_DONTDUMP));
    advised = true;
  }
  schemehash::mem_zero(in.data, in.end);
  in.start = 0;
  in.end = 0;
  for (;;) {
    if (!wait_for_input()) {
      return false;
    }
    const ssize_t got = read(STDIN_FILENO, in.data, input::size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    in.eof = got == 0;
    in.end = static_cast<std::uint32_t>(got);
    return true;
  }
}

void fail_too_long(chunk* c) {
  failure why{};
  std::snprintf(why.text, sizeof why.text, "line %llu: the password is longer than 65536 bytes",
                c->first_line + c->lines);
  schemehash::mem_zero(c->in.get() + c->in_used, c->partial);
  c->partial = 0;
  fail_at(c, c->lines, why);
}

// Ends the line begun in `c` (false when it is too long): its bytes stay
// as they came, carriage return and all, and a line feed follows them in the
// chunk also where the input had none (the last line), as the workers split
// the chunk at its line feeds.
bool end_line(chunk* c, bool line_feed) {
  std::uint32_t n = c->partial;
  const std::uint8_t* line = c->in.get() + c->in_used;
  if (line_feed && n > 0U && line[n - 1U] == '\r') {
    --n;
  }
  if (n > password_max) {
    fail_too_long(c);
    return false;
  }
  c->in[c->in_used + c->partial] = '\n';
  c->last_bare = !line_feed;
  ++c->lines;
  c->in_used += c->partial + 1U;
  c->partial = 0;
  return true;
}

#if defined(__SSE2__)
// The bits set in a 64-bit mask (x86-64's baseline has no POPCNT, and the
// library call costs more than this).
std::uint32_t bits_set(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555U;
  x = (x & 0x3333333333333333U) + ((x >> 2) & 0x3333333333333333U);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fU;
  return static_cast<std::uint32_t>((x * 0x0101010101010101U) >> 56);
}
#endif

// Takes the whole lines at the start of the buffer into `c` at once, as
// many as the chunk has room for, with one copy: their line feeds are only
// counted here, sixty-four bytes at a time (which may read up to 63 bytes
// past the buffer's end, into its slack); the workers split the chunk.
// Stops before a line that may be too long, that would pass chunk_input or
// that the buffer does not hold whole; returns the number of lines taken.
std::uint32_t sweep_lines(const batch_plan& b, chunk* c) {
  const std::uint8_t* const base = in.data + in.start;
  const std::uint32_t avail = in.end - in.start;
  const std::uint32_t room_lines = b.lines - c->lines;
  const std::uint32_t room_bytes = chunk_input - c->in_used;
  const std::uint32_t scan = avail < room_bytes ? avail : room_bytes;
  // Longer than this before its line feed, a line may be too long: it is
  // left to the line-at-a-time path, which tells.
  constexpr std::uint32_t longest = password_max + 1U;
  std::uint32_t n = 0;
  std::uint32_t end = 0;  // past the last line feed taken
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (std::uint32_t i = 0; i < scan; i += 64U) {
    // The line feeds of 64 bytes as the bits of one mask: a block this long
    // nearly always holds one, so the branches below go the same way.
    std::uint64_t found = 0;
    for (std::uint32_t k = 0; k < 64U; k += 16U) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + k));
      found |= static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed))))
               << k;
    }
    if (scan - i < 64U) {
      found &= (std::uint64_t{1} << (scan - i)) - 1U;
    }
    if (found == 0U) {
      if (i + 64U - end > longest) {
        break;
      }
      continue;
    }
    if (i + static_cast<std::uint32_t>(__builtin_ctzll(found)) - end > longest) {
      break;
    }
    const std::uint32_t count = bits_set(found);
    if (count >= room_lines - n) {
      // The chunk fills in this block: up to its last line's line feed.
      for (std::uint32_t k = room_lines - n; k > 1U; --k) {
        found &= found - 1U;
      }
      end = i + static_cast<std::uint32_t>(__builtin_ctzll(found)) + 1U;
      n = room_lines;
      break;
    }
    n += count;
    end = i + 64U - static_cast<std::uint32_t>(__builtin_clzll(found));
  }
#else
  while (n < room_lines) {
    const void* nl = std::memchr(base + end, '\n', scan - end);
    if (nl == nullptr) {
      break;
    }
    const auto at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nl) - base);
    if (at - end > longest) {
      break;
    }
    end = at + 1U;
    ++n;
  }
#endif
  schemehash::mem_copy(c->in.get() + c->in_used, end, base);
  c->in_used += end;
  c->lines += n;
  in.start += end;
  return n;
}

}  // namespace

void split_lines(chunk* c) {
  const std::uint8_t* const base = c->in.get();
  std::uint32_t* const starts = c->start.get();
  std::uint32_t* const lengths = c->length.get();
  std::uint32_t n = 0;
#if defined(__SSE2__)
  // First the offset of every line feed, into `lengths`: sixty-four bytes
  // at a time, four offsets written whether or not that many are there
  // (the arrays have split_slack entries more than a chunk has lines), so
  // that the count of lines in a block takes no branch of its own.
  const __m128i feed = _mm_set1_epi8('\n');
  for (std::uint32_t i = 0; i < c->in_used && n < c->lines; i += 64U) {
    std::uint64_t found = 0;
    for (std::uint32_t k = 0; k < 64U; k += 16U) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + k));
      found |= static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed))))
               << k;
    }
    if (c->in_used - i < 64U) {
      found &= (std::uint64_t{1} << (c->in_used - i)) - 1U;
    }
    std::uint32_t count = bits_set(found);
    count = count < c->lines - n ? count : c->lines - n;
    for (std::uint32_t k = 0; k < count; k += 4U) {
      for (std::uint32_t j = 0; j < 4U; ++j) {
        // Past the last one the mask is empty; its top bit keeps the count
        // of trailing zeros defined, for an entry no line takes.
        lengths[n + k + j] =
            i + static_cast<std::uint32_t>(__builtin_ctzll(found | (std::uint64_t{1} << 63)));
        found &= found - 1U;
      }
    }
    n += count;
  }
  // Then each line from the end of the one before: a carriage return before
  // its line feed is no part of it (the last line's, where the input had no
  // line feed after it, is).
  std::uint32_t line_start = 0;
  for (std::uint32_t t = 0; t < n; ++t) {
    const std::uint32_t at = lengths[t];
    std::uint32_t len = at - line_start;
    const std::uint32_t some = len != 0U ? 1U : 0U;
    len -= some & (base[at - some] == '\r' ? 1U : 0U);
    starts[t] = line_start;
    lengths[t] = len;
    line_start = at + 1U;
  }
  if (n != 0U && c->last_bare && n == c->lines) {
    lengths[n - 1U] = line_start - 1U - starts[n - 1U];
  }
  for (std::uint32_t t = 0; t < n; ++t) {
    if (lengths[t] > password_max) {
      failure why{};
      std::snprintf(why.text, sizeof why.text, "line %llu: the password is longer than 65536 bytes",
                    c->first_line + t);
      fail_at(c, t, why);
      break;
    }
  }
#else
  std::uint32_t line_start = 0;
  while (n < c->lines) {
    const void* nl = std::memchr(base + line_start, '\n', c->in_used - line_start);
    const auto at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nl) - base);
    std::uint32_t len = at - line_start;
    const bool bare = c->last_bare && n + 1U == c->lines;
    len -= (len > 0U && base[at - 1U] == '\r' && !bare) ? 1U : 0U;
    starts[n] = line_start;
    lengths[n] = len;
    if (len > password_max) {
      failure why{};
      std::snprintf(why.text, sizeof why.text, "line %llu: the password is longer than 65536 bytes",
                    c->first_line + n);
      fail_at(c, n, why);
    }
    ++n;
    line_start = at + 1U;
  }
#endif
}

namespace {

enum class take_status { more, full, failed };

// Moves the lines that the buffer holds into `c` until the chunk is full,
// the buffer is empty (a line may be left begun) or a line is too long; at
// the end of the input a begun line is the last.
take_status take_lines(const batch_plan& b, chunk* c) {
  // One byte beyond the limit is kept, so that a carriage return there can
  // still end a line of exactly password_max bytes.
  constexpr std::uint32_t line_room = password_max + 1U;
  while (in.start < in.end) {
    if (c->partial == 0U && (c->lines == b.lines || c->in_used >= chunk_input)) {
      return take_status::full;
    }
    if (c->partial == 0U && sweep_lines(b, c) != 0U) {
      continue;
    }
    // A line begun in a buffer before, one that this buffer does not hold
    // whole, or one too long: a line at a time.
    const std::uint8_t* from = in.data + in.start;
    const std::uint32_t avail = in.end - in.start;
    const void* nl = std::memchr(from, '\n', avail);
    const std::uint32_t take =
        nl != nullptr ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nl) - from)
                      : avail;
    if (take > line_room - c->partial) {
      fail_too_long(c);
      return take_status::failed;
    }
    schemehash::mem_copy(c->in.get() + c->in_used + c->partial, take, from);
    c->partial += take;
    in.start += take;
    if (nl == nullptr) {
      break;
    }
    ++in.start;
    if (!end_line(c, true)) {
      return take_status::failed;
    }
  }
  if (in.eof && c->partial != 0U && !end_line(c, false)) {
    return take_status::failed;
  }
  return take_status::more;
}

}  // namespace

void fill_chunk(const batch_plan& b, chunk* c, unsigned long long first_line, bool* over) {
  c->unwiped = true;
  c->lines = 0;
  c->in_used = 0;
  c->partial = 0;
  c->last_bare = false;
  c->failed = false;
  c->first_line = first_line;
  for (;;) {
    if (in.start == in.end && !in.eof) {
      if (c->lines != 0U && c->partial == 0U) {
        return;
      }
      if (!refill()) {
        failure why{};
        std::snprintf(why.text, sizeof why.text, "cannot read standard input: %s",
                      std::strerror(errno));
        schemehash::mem_zero(c->in.get() + c->in_used, c->partial);
        c->partial = 0;
        fail_at(c, c->lines, why);
        *over = true;
        return;
      }
      continue;
    }
    const take_status t = take_lines(b, c);
    const bool at_end = in.eof && in.start == in.end;
    if (t == take_status::failed || at_end) {
      *over = true;
    }
    if (t != take_status::more || at_end) {
      return;
    }
  }
}

void wipe_input() {
  // Each read wipes the buffer's bytes before it; these are the last read's.
  schemehash::mem_zero(in.data, in.end);
  in.start = 0;
  in.end = 0;
}

}  // namespace schemehash::cli
