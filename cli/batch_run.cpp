#include "cli/batch_run.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/line_chunks.hpp"
#include "cli/output.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace schemehash::cli {

namespace {

// The values of the lines of `c` before any failure, into c->out, the slow
// schemes' in `workspace`; then the passwords and salts are wiped.
void make_chunk(const make_options& o, const batch_plan& b, scheme_workspace* workspace, chunk* c) {
  split_lines(c);
  const std::uint32_t n = c->failed ? c->failed_at : c->lines;
  c->out_used = 0;
  if (b.digests_only) {
    std::uint32_t salt_room = n * b.salt_bytes;
    if (b.salt_bytes != 0U && o.fixed_salt_length != 0U) {
      // The one salt given, for every password of every salted scheme.
      salt_room = n * o.fixed_salt_length;
      for (std::uint32_t i = 0; i < n; ++i) {
        schemehash::mem_copy(c->salts.get() + std::size_t{i} * o.fixed_salt_length,
                             o.fixed_salt_length, o.fixed_salt);
      }
    } else if (salt_room != 0U && schemehash::random_fill(c->salts.get(), salt_room) != 0) {
      failure why{};
      std::snprintf(why.text, sizeof why.text, "cannot read the kernel's random source: %s",
                    std::strerror(errno));
      fail_at(c, 0, why);
      schemehash::mem_zero(c->in.get(), c->in_used + c->partial + short_line);
      return;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      c->pointer[i] = c->in.get() + c->start[i];
    }
    // A few dozen lines at a time through every scheme, so that the lines
    // being written stay in the first-level cache.
    constexpr std::uint32_t run_lines = 64;
    // Scheme k's salts follow those of the schemes before it, n each (the
    // one salt given is copied once, for all schemes).
    const std::uint8_t* salts[max_schemes];
    const std::uint8_t* next_salts = c->salts.get();
    for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
      salts[k] = next_salts;
      if (o.fixed_salt_length == 0U) {
        next_salts += std::size_t{n} * b.salt_length[k];
      }
    }
    for (std::uint32_t first = 0; first < n; first += run_lines) {
      const std::uint32_t m = n - first < run_lines ? n - first : run_lines;
      const std::uint8_t* run_salts[max_schemes];
      for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
        run_salts[k] = salts[k] + std::size_t{first} * b.salt_length[k];
      }
      // Every scheme's values of the run at once, the passwords read once
      // for the unsalted digests.
      static_cast<void>(schemehash::scheme_make_batch_many(
          o.schemes, o.scheme_count, o.params.form, c->pointer.get() + first,
          c->length.get() + first, m, run_salts, b.salt_length,
          c->out.get() + std::size_t{first} * b.line_length, b.value_offset, b.line_length));
    }
    if (!c->separated) {
      for (std::uint32_t i = 0; i < b.lines; ++i) {
        char* line = c->out.get() + std::size_t{i} * b.line_length;
        for (std::uint32_t k = 0; k + 1U < o.scheme_count; ++k) {
          line[b.value_offset[k] + b.value_length[k]] = '\t';
        }
        line[b.line_length - 1U] = '\n';
      }
      c->separated = true;
    }
    c->out_used = n * b.line_length;
    schemehash::mem_zero(c->salts.get(), salt_room);
  } else {
    // The lines in groups of the lanes: each group's lines into slots of
    // their own past the lines made, then moved up behind them.
    const std::uint32_t room = values_room(o);
    for (std::uint32_t first = 0; first < n && !input_stop.load(); first += b.lanes) {
      const std::uint32_t m = n - first < b.lanes ? n - first : b.lanes;
      for (std::uint32_t i = first; i < first + m; ++i) {
        c->pointer[i] = c->in.get() + c->start[i];
      }
      char* slots = c->out.get() + c->out_used;
      std::uint32_t line_lengths[scheme_workspace_max_lanes];
      failure why{};
      const std::uint32_t made =
          make_values_many(o, workspace, c->pointer.get() + first, c->length.get() + first, m,
                           c->first_line + first, slots, line_lengths, &why);
      for (std::uint32_t i = 0; i < made; ++i) {
        std::memmove(c->out.get() + c->out_used, slots + std::size_t{i} * room, line_lengths[i]);
        c->out_used += line_lengths[i];
      }
      if (made < m) {
        fail_at(c, first + made, why);
        break;
      }
    }
  }
  // With what a block copy of a short line may have put past them.
  schemehash::mem_zero(c->in.get(), c->in_used + c->partial + short_line);
  c->unwiped = false;
}

// The chunks in flight and the threads that work on them. Chunk s (in
// input order) lives in slot s % slots: the reader fills it, a worker makes
// it, the main thread writes it. Everything below the lock is shared.
struct batch_run {
  const make_options* o = nullptr;
  batch_plan plan;
  std::unique_ptr<chunk[]> chunks;
  std::uint32_t slots = 0;
  std::unique_ptr<chunk*[]> queue;  // chunks to make, a ring of `slots`
  std::uint32_t queue_head = 0;
  std::uint32_t queue_size = 0;
  std::vector<std::thread> workers;
  std::thread reader;
  std::mutex lock;
  std::condition_variable work;  // a chunk to make, or the end
  std::condition_variable made;  // a chunk made, the input over, or a stop
  std::condition_variable free;  // a chunk written, or the end
  std::uint64_t filled = 0;      // chunks handed to the workers
  std::uint64_t written = 0;     // chunks written out
  chunk* filling = nullptr;      // the chunk the reader fills
  bool input_over = false;
  bool stop = false;

  // Chunk s in input order.
  chunk& slot(std::uint64_t s) { return chunks[static_cast<std::size_t>(s % slots)]; }
};

batch_run run;

// The signals that end a run at a line boundary.
constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> stop_signal{0};

// Wipes whatever passwords and salts `c` may still hold.
void wipe_chunk(chunk& c, const batch_plan& b) {
  schemehash::mem_zero(c.in.get(), chunk_input_room + short_line);
  schemehash::mem_zero(c.salts.get(), b.lines * b.salt_bytes);
  c.unwiped = false;
}

// Tells the workers to stop and joins them; each ends the chunk it is
// making, which wipes its passwords.
void stop_workers(batch_run* r) {
  {
    const std::lock_guard<std::mutex> hold(r->lock);
    r->stop = true;
  }
  r->work.notify_all();
  r->free.notify_all();
  for (std::thread& t : r->workers) {
    t.join();
  }
  r->workers.clear();
}

// Stops reading: the thread inside a read of standard input, which may
// never end on its own, is woken there, and the reader joined.
void stop_reader(batch_run* r) {
  wake_input();
  {
    const std::lock_guard<std::mutex> hold(r->lock);
    r->stop = true;
  }
  r->free.notify_all();
  if (r->reader.joinable()) {
    r->reader.join();
  }
}

void worker(batch_run* r) {
  // The memory of the slow schemes' values, kept from one to the next.
  scheme_workspace workspace;
  scheme_workspace_init(&workspace, r->plan.lanes);
  for (;;) {
    chunk* c = nullptr;
    {
      std::unique_lock<std::mutex> hold(r->lock);
      // Once the input is over and every chunk taken, the worker ends, so
      // that the run does not wait at its end for idle workers to wake.
      r->work.wait(hold, [r] { return r->stop || r->queue_size != 0U || r->input_over; });
      if (r->stop || r->queue_size == 0U) {
        break;
      }
      c = r->queue[r->queue_head];
      r->queue_head = (r->queue_head + 1U) % r->slots;
      --r->queue_size;
    }
    make_chunk(*r->o, r->plan, &workspace, c);
    bool next_to_write = false;
    {
      const std::lock_guard<std::mutex> hold(r->lock);
      c->done = true;
      next_to_write = c == &r->slot(r->written);
    }
    // The main thread waits only for the chunk it writes next: waking it for
    // any other costs a system call and a switch for nothing.
    if (next_to_write) {
      r->made.notify_one();
    }
  }
  scheme_workspace_free(&workspace);
}

// Stops every thread (each worker ends the chunk it is making, the reader
// is woken from its read) and wipes every chunk's passwords and salts and
// the input buffer.
void end_run(batch_run* r) {
  stop_workers(r);
  stop_reader(r);
  // Every chunk made has wiped its passwords; the others (a failed or
  // stopped run's) are wiped here. Untouched pages stay untouched.
  for (std::uint32_t i = 0; i < r->slots; ++i) {
    if (r->chunks[i].unwiped) {
      wipe_chunk(r->chunks[i], r->plan);
    }
  }
  wipe_input();
}

// Ends the process by the signal that stopped the run, as it would have
// ended at once without its handling: the output holds whole lines only,
// and every password is wiped.
[[noreturn]] void end_by_signal(int signo) {
  end_run(&run);
  finish_wipes();
  std::signal(signo, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  static_cast<void>(pthread_sigmask(SIG_UNBLOCK, &one, nullptr));
  static_cast<void>(raise(signo));
  _exit(128 + signo);
}

// Waits for a stop signal on a thread of its own (the others have them
// blocked), then tells the run to stop and wakes whoever waits.
void watch_signals(sigset_t stops) {
  int signo = 0;
  while (sigwait(&stops, &signo) != 0) {
  }
  stop_signal.store(signo);
  wake_input();
  {
    // Under the lock, so that no waiter misses the notification.
    const std::lock_guard<std::mutex> hold(run.lock);
  }
  run.made.notify_all();
  run.free.notify_all();
  run.work.notify_all();
}

// The CPUs this process may run on.
std::uint32_t cpus_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) {
      return static_cast<std::uint32_t>(n);
    }
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::uint32_t>(n) : 1U;
}

// Fills `c`, unless the run is stopping.
void fill_marked(chunk* c, unsigned long long first_line, bool* over) {
  if (!input_stop.load()) {
    fill_chunk(run.plan, c, first_line, over);
  } else {
    c->lines = 0;
    c->failed = false;
    *over = true;
  }
}

// Writes a made chunk, whole, as signals cannot reach this thread; a failed
// write or the chunk's own failure ends the run, a stop signal ends it
// after the chunk.
void write_chunk(const chunk& c) {
  const int error = write_lines(c.out.get(), c.out_used);
  if (error == 0 && !c.failed) {
    const int signo = stop_signal.load();
    if (signo != 0) {
      end_by_signal(signo);
    }
    return;
  }
  char text[sizeof c.why.text + 64];
  if (error != 0) {
    std::snprintf(text, sizeof text, "cannot write to standard output: %s", std::strerror(error));
  } else {
    std::snprintf(text, sizeof text, "%s", c.why.text);
  }
  const int signo = stop_signal.load();
  if (signo != 0 && error == 0) {
    // The chunk failed because the signal stopped its reading or making.
    end_by_signal(signo);
  }
  end_run(&run);
  report(text);
  finish(2);
}

// The reader of a run with workers: fills each free slot in turn and hands
// it to the workers, until the input is over or the run stops.
void reader() {
  unsigned long long next_line = 1;
  bool over = false;
  while (!over) {
    chunk* c = nullptr;
    {
      std::unique_lock<std::mutex> hold(run.lock);
      run.free.wait(hold, [] { return run.stop || run.filled - run.written < run.slots; });
      if (run.stop) {
        return;
      }
      c = &run.slot(run.filled);
      run.filling = c;
    }
    fill_marked(c, next_line, &over);
    next_line += c->lines;
    {
      const std::lock_guard<std::mutex> hold(run.lock);
      run.filling = nullptr;
      if (input_stop.load()) {
        // Stopping: the chunk is not made; end_run wipes it.
        return;
      }
      if (c->lines != 0U || c->failed) {
        c->done = false;
        run.queue[(run.queue_head + run.queue_size) % run.slots] = c;
        ++run.queue_size;
        ++run.filled;
      }
      run.input_over = over;
    }
    // The main thread waits on the workers for every chunk but the end; at
    // the end every idle worker is told to stop.
    if (over) {
      run.work.notify_all();
      run.made.notify_one();
    } else {
      run.work.notify_one();
    }
  }
}

// The most bytes of memory one value of the run's schemes takes, and the
// workers, and the values each makes side by side (`*lanes`: as many as
// its schemes compute so, scheme_make_lanes), that the memory budget lets
// make values at once: fewer values side by side first, as a worker of its
// own makes more values for the memory than one more value side by side
// does, then fewer workers.
std::uint32_t workers_within_budget(const make_options& o, std::uint32_t jobs,
                                    std::uint32_t* lanes) {
  std::uint64_t most = 0;
  *lanes = 1;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_params p = params_for(o, k);
    scheme_info info{};
    if (scheme_plan(o.schemes[k], &p, &info, nullptr) == 0 && info.memory_bytes > most) {
      most = info.memory_bytes;
    }
    const std::uint32_t side_by_side = scheme_make_lanes(o.schemes[k]);
    *lanes = side_by_side > *lanes ? side_by_side : *lanes;
  }
  if (most == 0U) {
    return jobs;
  }
  const std::uint64_t budget = memory_budget(o);
  const std::uint64_t fit = budget / most;
  if (std::uint64_t{jobs} * *lanes > fit) {
    const std::uint64_t each = fit / jobs;
    *lanes = each < 1U ? 1U : static_cast<std::uint32_t>(each);
  }
  const auto allowed = static_cast<std::uint32_t>(fit < 1U ? 1U : fit > jobs ? jobs : fit);
  if (allowed < jobs) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%u values of %llu MiB at once would pass the memory budget of %llu MiB: "
                  "making %u at a time",
                  jobs, static_cast<unsigned long long>(most >> 20),
                  static_cast<unsigned long long>(budget >> 20), allowed);
    report(line);
  }
  return allowed;
}

}  // namespace

std::uint64_t memory_budget(const make_options& o) {
  if (o.memory_budget_mib != 0U) {
    return std::uint64_t{o.memory_budget_mib} << 20;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) {
    return std::uint64_t{1} << 30;
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2U;
}

void run_batch(const make_options& o) {
  run.o = &o;
  std::uint32_t jobs = o.jobs != 0U ? o.jobs : cpus_allowed();
  jobs = jobs > max_jobs ? max_jobs : jobs;
  std::uint32_t lanes = 1;
  jobs = workers_within_budget(o, jobs, &lanes);
  run.plan = plan_batch(o, lanes);
  // With one job the main thread reads, makes and writes each chunk in
  // turn. With more, a reader thread fills the chunks, the workers make
  // them and the main thread writes them out, twice as many chunks in
  // flight as workers, so that reading, making and writing overlap and a
  // chunk made late does not hold up the reader (bench/README.md has the
  // figures behind the counts).
  run.slots = jobs == 1U ? 1U : 2U * jobs > max_chunks ? max_chunks : 2U * jobs;
  run.chunks = std::make_unique<chunk[]>(run.slots);
  run.queue = std::make_unique<chunk*[]>(run.slots);
  for (std::uint32_t i = 0; i < run.slots; ++i) {
    chunk& c = run.chunks[i];
    c.in = secret_alloc(chunk_input_room + short_line);
    c.start = std::make_unique_for_overwrite<std::uint32_t[]>(run.plan.lines + split_slack);
    c.length = std::make_unique_for_overwrite<std::uint32_t[]>(run.plan.lines + split_slack);
    c.pointer = std::make_unique_for_overwrite<const std::uint8_t*[]>(run.plan.lines);
    c.salts = secret_alloc(std::size_t{run.plan.lines} * run.plan.salt_bytes);
    c.out = std::make_unique_for_overwrite<char[]>(run.plan.output);
  }

  // TERM, INT and HUP end the run at a line boundary: they are blocked in
  // every thread (the threads started below take the mask), one thread
  // waits for them, and the thread waiting for standard input is woken by
  // wake_input.
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signo : stop_signals) {
    struct sigaction was {};
    // A signal ignored when the program started stays ignored.
    if (sigaction(signo, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) {
      sigaddset(&stops, signo);
    }
  }
  wake_input_start();
  static_cast<void>(pthread_sigmask(SIG_BLOCK, &stops, nullptr));
  std::thread(watch_signals, stops).detach();

  if (jobs == 1U) {
    // A failure or a signal ends the process with the workspace still
    // mapped: its memory is wiped after every value.
    scheme_workspace workspace;
    scheme_workspace_init(&workspace, run.plan.lanes);
    unsigned long long next_line = 1;
    bool over = false;
    while (!over) {
      chunk& c = run.chunks[0];
      fill_marked(&c, next_line, &over);
      next_line += c.lines;
      if (stop_signal.load() != 0) {
        end_by_signal(stop_signal.load());
      }
      if (c.lines != 0U || c.failed) {
        make_chunk(o, run.plan, &workspace, &c);
        write_chunk(c);
      }
    }
    scheme_workspace_free(&workspace);
    end_run(&run);
    finish(0);
  }

  // The reader first, so that the input is being read while the workers
  // start.
  run.reader = std::thread(reader);
  for (std::uint32_t i = 0; i < jobs; ++i) {
    run.workers.emplace_back(worker, &run);
  }
  for (;;) {
    const chunk* c = nullptr;
    {
      std::unique_lock<std::mutex> hold(run.lock);
      run.made.wait(hold, [] {
        return (run.written < run.filled && run.slot(run.written).done) ||
               (run.input_over && run.written == run.filled) || stop_signal.load() != 0;
      });
      if (stop_signal.load() != 0) {
        hold.unlock();
        end_by_signal(stop_signal.load());
      }
      if (run.written == run.filled) {
        break;
      }
      c = &run.slot(run.written);
    }
    write_chunk(*c);
    {
      const std::lock_guard<std::mutex> hold(run.lock);
      ++run.written;
    }
    run.free.notify_one();
  }
  end_run(&run);
  finish(0);
}

}  // namespace schemehash::cli
