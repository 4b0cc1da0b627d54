#pragma once

// Choosing a block kernel at run time: the one pattern that every module with
// an accelerated kernel follows.
//
// The module lists its kernels in a constant table, the portable kernel
// first and then the faster ones in order of preference, each with the
// question that tells whether this CPU runs it. A `kernel_dispatch` holds the
// module's one mutable state, the kernel in use: null until the first block,
// when it becomes the first kernel of the table that this CPU runs and that
// gives the module's known answer (a fixed block through the candidate
// against its expected result), else the portable kernel. After that only
// the test switch, `force`, changes it.
//
//   constexpr detail::kernel_entry<sha1_kernel, sha1_blocks_fn> sha1_kernels[] = {
//       {sha1_kernel::portable, sha1_blocks_portable, nullptr},
//   #if defined(SCHEMEHASH_HAVE_SHA1_SHANI)
//       {sha1_kernel::shani, sha1_blocks_shani, [] { return cpu_has({cpu_feature::sha}); }},
//   #endif
//   };
//   constinit detail::kernel_dispatch sha1_dispatch{sha1_kernels, sha1_known_answer};
//   ...
//   sha1_dispatch.kernel()(state, blocks, count);
//
// Each accelerated kernel lives in a file of its own, the only one built with
// its instruction-set flags, compiled only for the targets that have them,
// where the build defines one macro for it, SCHEMEHASH_HAVE_<MODULE>_<KERNEL>.
// The table's row for it is the only place that macro is tested.
//
// The state is constant-initialised (no code runs before main) and atomic, so
// threads may race on the first choice: each makes the same one.

#include <atomic>
#include <cstddef>

namespace schemehash::detail {

template <class Kernel, class Fn>
struct kernel_entry {
  Kernel id;
  Fn fn;
  bool (*runs_here)();  // null for the portable kernel, which runs everywhere
};

// `Kernel` is the module's enum class of kernels and has an `automatic`
// member that names no kernel of its own.
template <class Kernel, class Fn, std::size_t N>
class kernel_dispatch {
 public:
  using entry = kernel_entry<Kernel, Fn>;

  constexpr kernel_dispatch(const entry (&table)[N], bool (*known_answer)(Fn))
      : table_(table), known_answer_(known_answer) {}

  // The kernel in use, chosen on the first call.
  Fn kernel() {
    const entry* e = chosen_.load(std::memory_order_acquire);
    return (e != nullptr ? e : choose())->fn;
  }

  // The id of the kernel in use (never automatic); chooses it if need be.
  Kernel active() {
    const entry* e = chosen_.load(std::memory_order_acquire);
    return (e != nullptr ? e : choose())->id;
  }

  // Whether this build and this CPU run `kernel`; automatic always can.
  bool available(Kernel kernel) const {
    if (kernel == Kernel::automatic) {
      return true;
    }
    const entry* e = find(kernel);
    return e != nullptr && (e->runs_here == nullptr || e->runs_here());
  }

  // The test switch: every later block runs on `kernel` and true is
  // returned, or nothing changes and false is returned when the kernel is not
  // available. A forced kernel is taken without its known-answer check, so
  // that a test meets exactly that kernel; automatic forgets the choice, and
  // the next block chooses afresh.
  bool force(Kernel kernel) {
    if (kernel == Kernel::automatic) {
      chosen_.store(nullptr, std::memory_order_release);
      return true;
    }
    if (!available(kernel)) {
      return false;
    }
    chosen_.store(find(kernel), std::memory_order_release);
    return true;
  }

 private:
  const entry* find(Kernel kernel) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (table_[i].id == kernel) {
        return &table_[i];
      }
    }
    return nullptr;
  }

  const entry* choose() {
    const entry* pick = &table_[0];
    for (std::size_t i = 1; i < N; ++i) {
      if (table_[i].runs_here() && known_answer_(table_[i].fn)) {
        pick = &table_[i];
        break;
      }
    }
    chosen_.store(pick, std::memory_order_release);
    return pick;
  }

  const entry* table_;
  bool (*known_answer_)(Fn);
  std::atomic<const entry*> chosen_{nullptr};
};

}  // namespace schemehash::detail
