// The whole command line, from process start to exit: posix_spawn of the
// program with one password, standard output on /dev/null, then waitpid.
// Beside it the same for a trivial C program that prints the same 131 bytes
// (bench/trivial_print.c), the floor that any program pays for exec, the
// dynamic loader or static start-up, and exit.
//
// Names: cli/ours and cli/trivial-c; wall-clock time per run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void bm_spawn(benchmark::State& state, const char* path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "schemehash";
  char password[] = "correct horse";
  char* argv[] = {program, password, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not exit 0");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

BENCHMARK_CAPTURE(bm_spawn, ours, SCHEMEHASH_CLI_PATH)->Name("cli/ours")->UseRealTime();
BENCHMARK_CAPTURE(bm_spawn, trivial, SCHEMEHASH_TRIVIAL_PATH)->Name("cli/trivial-c")->UseRealTime();

}  // namespace
