#pragma once

// The lines of schemehash-make --batch, in chunks.
//
// The input is cut into chunks of whole lines; each chunk's values are made
// as one piece of work (by the main thread with --jobs 1, else by a pool of
// workers) into the chunk's own output, and the chunks are written out in
// input order. When every scheme asked for is a digest scheme, every line
// has the same length: a chunk's values are made scheme by scheme with
// scheme_make_batch, which hashes many passwords side by side, straight into
// their places in the lines. Otherwise the lines are made a group at a
// time, scheme by scheme with scheme_make_many, which makes the values of
// the memory-hard schemes side by side on a core in the worker's own
// workspace (the slow schemes, where a chunk holds only a group or a few
// lines so that the work spreads over the workers). A fixed number of chunks of a fixed size is in
// flight, so memory stays bounded whatever the input.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "cli/make_options.hpp"
#include "cli/make_values.hpp"
#include "cli/password_reader.hpp"

namespace schemehash::cli {

// How big a chunk may grow: at most `chunk_lines` lines (fewer where their
// values would pass `chunk_output` bytes, and `slow_chunk_lines` for the
// slow schemes), and no line is begun past `chunk_input` bytes of passwords.
// Each chunk costs a few hand-offs between threads, a wake-up and a switch
// when one waits: chunks of 4096 lines keep that below a hundredth of the
// work of a chunk (bench/README.md).
// Memory that holds passwords: page-aligned, and left out of core dumps
// (MADV_DONTDUMP) should one ever be written.
struct secret_free {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{4096}); }
};
using secret_bytes = std::unique_ptr<std::uint8_t[], secret_free>;
secret_bytes secret_alloc(std::size_t n);

// Set when the run is to stop; then wake_input() ends a wait for standard
// input as a failure (EINTR), so that a reader blocked on an input that
// never ends can be joined.
extern std::atomic<bool> input_stop;

// Makes the wait of the thread reading standard input end: it waits for
// the input and for this wake-up at once (poll), so that no signal need
// interrupt it (a signal frame would leave the vector registers, and the
// input they held, on its stack).
void wake_input();

// Sets up what wake_input needs, before the threads of a run start.
void wake_input_start();

inline constexpr std::uint32_t chunk_lines = 4096;
// The slow schemes' chunks: 4 lines, or the values a worker makes side by
// side (batch_plan::lanes) where that is more.
inline constexpr std::uint32_t slow_chunk_lines = 4;
inline constexpr std::uint32_t chunk_output = 1U << 19;
inline constexpr std::uint32_t chunk_input = 1U << 17;
// A chunk's room for passwords: a line begun just below chunk_input fits,
// with its line feed.
inline constexpr std::uint32_t chunk_input_room = chunk_input + password_max + 2U;
// Line feeds are found sixty-four bytes at a time in the input buffer and
// sixteen at a time in a chunk, which may read up to 63 bytes past the
// input: the input buffer has this much more behind it. (Every chunk's room
// has it too, and its wipes cover it.)
inline constexpr std::uint32_t short_line = 64;
// split_lines writes up to this many entries of a chunk's `start` and
// `length` past its last line: the arrays are that much longer.
inline constexpr std::uint32_t split_slack = 4;
// The most chunks in flight.
inline constexpr std::uint32_t max_chunks = 48;

// The layout that every chunk follows, fixed before the first line is read.
struct batch_plan {
  bool digests_only = false;  // every line the same length, made by scheme_make_batch
  std::uint32_t value_length[max_schemes] = {};
  std::uint32_t value_offset[max_schemes] = {};
  std::uint32_t salt_length[max_schemes] = {};  // 0 for an unsalted scheme
  std::uint32_t line_length = 0;                // digests_only: a line and its line feed
  std::uint32_t salt_bytes = 0;                 // the salts of one line, every scheme's
  std::uint32_t lines = 0;                      // the most lines of a chunk
  std::uint32_t output = 0;                     // the room for a chunk's lines
  // The values of a slow scheme that a worker makes side by side on its
  // core (scheme_make_lanes), in a workspace of as many lanes of its own.
  std::uint32_t lanes = 1;
};

// The layout of the chunks for the schemes of `o`, with `lanes` values of a
// slow scheme made side by side.
batch_plan plan_batch(const make_options& o, std::uint32_t lanes);

// A piece of the input and the lines made of it. The passwords lie back to
// back in `in`; line i is `length[i]` bytes from `start[i]`.
struct chunk {
  secret_bytes in;
  std::unique_ptr<std::uint32_t[]> start;
  std::unique_ptr<std::uint32_t[]> length;
  std::unique_ptr<const std::uint8_t*[]> pointer;
  secret_bytes salts;
  std::unique_ptr<char[]> out;
  std::uint32_t lines = 0;
  std::uint32_t in_used = 0;  // the bytes of `in` that hold whole lines
  std::uint32_t partial = 0;  // the bytes of a line begun after them
  bool last_bare = false;     // the last line had no line feed in the input
  std::uint32_t out_used = 0;
  unsigned long long first_line = 0;  // the number of its first line
  // A failure at line `failed_at`: the lines before it are made and
  // written, then the run stops with `why`.
  bool failed = false;
  std::uint32_t failed_at = 0;
  failure why{};
  bool done = false;     // made, waiting to be written (under the run's lock)
  bool unwiped = false;  // filled since make_chunk last wiped its passwords
  // digests_only: every line of `out` holds its tabs and line feed, which
  // no value covers, so that they are written once for every chunk made in it.
  bool separated = false;
};

// Records a failure at line `line` of `c` unless one comes before it.
void fail_at(chunk* c, std::uint32_t line, const failure& why);

// Splits the chunk's bytes into its lines at their line feeds: each line's
// start and length, without the carriage return before its line feed (but
// for a last line that had no line feed); a line found too long by that
// rule is the chunk's failure.
void split_lines(chunk* c);

// Fills `c` from standard input: whole lines until the chunk is full, the
// input ends or fails or a line is too long (`*over` set for the last
// three), or the input buffer is empty with lines taken, which go to be
// made before a read that may wait.
void fill_chunk(const batch_plan& b, chunk* c, unsigned long long first_line, bool* over);

// Wipes what the input buffer still holds (the last read's bytes).
void wipe_input();

}  // namespace schemehash::cli
