// Runs a program of the app and its floor (the least a program can do for the same result) as
// processes, in pairs, one after the other, the order turned round every other pair so neither
// side always goes first; a swing of the machine's load then moves both sides of a pair. Each
// side's time is to its exit, or to the first line of its output that begins with --mark (what
// the visitor waits for, such as a page shown), and its CPU time is the whole process's.
//   pelmora_pairs --name NAME [--rounds N] [--mark PREFIX] [--app-status N] [--out FILE]
//                 -- APP ARGS... -- FLOOR ARGS...
// The floor must end with status 0, the app's side with N (default 0): a command that reports
// "nothing placed" after the page it was asked for ends with 1.
// Prints one line a figure and writes them as JSON ({"figures": [...]}) to FILE. A peak RSS is
// at least this runner's own (some 3 MiB): the kernel counts a child's pages before its exec.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/Spread.h"

extern char** environ;

namespace Pelmora::Bench {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
  double ms = 0;     // to the mark, or to the exit without one
  double cpuMs = 0;  // user and system, the process and what it waited for
  double peakMiB = 0;
};

// Whatever a side takes beyond this is a fault, not a figure.
constexpr auto kLimit = std::chrono::seconds(60);

std::optional<Run> RunOnce(const std::vector<std::string>& args, const std::string& mark, int expected,
                           std::string& why) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    why = "no pipe";
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    why = args[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }

  // The output is read until the child exits (not to its end: a helper process it started may
  // hold the pipe open), noting when the mark's line came.
  std::optional<Clock::time_point> marked;
  std::string line;
  bool open = true, late = false;
  int status = 0;
  rusage usage{};
  // The child's exit is waited on through a descriptor of its own, beside its output.
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto take = [&] {
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      open = got < 0 && errno == EINTR;
      return;
    }
    for (ssize_t i = 0; i < got && !marked; ++i) {
      if (buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      if (!mark.empty() && line.starts_with(mark)) marked = Clock::now();
      line.clear();
    }
  };
  for (;;) {
    pollfd p[2] = {{exited, POLLIN, 0}, {open ? out[0] : -1, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kLimit - (Clock::now() - start));
    if (left.count() <= 0 || exited < 0) {
      late = exited >= 0;
      if (exited < 0) std::cerr << "pelmora_pairs: no pidfd, the exit is waited for without a timeout\n";
      if (late) kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    if (poll(p, 2, static_cast<int>(left.count()) + 1) < 0) continue;
    if (p[1].revents) take();
    if (p[0].revents && wait4(pid, &status, 0, &usage) == pid) break;
  }
  const auto ended = Clock::now();
  // A mark written just before the exit.
  for (pollfd p{out[0], POLLIN, 0}; open && poll(&p, 1, 0) > 0;) take();
  close(out[0]);
  if (exited >= 0) close(exited);
  if (late) {
    why = args[0] + " took longer than a minute";
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
    why = args[0] + " ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
          " instead of " + std::to_string(expected);
    return std::nullopt;
  }
  if (!mark.empty() && !marked) {
    why = args[0] + " never wrote a line beginning with \"" + mark + "\"";
    return std::nullopt;
  }
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + t.tv_usec / 1000.0; };
  Run run;
  run.ms = Ms((marked ? *marked : ended) - start);
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.peakMiB = usage.ru_maxrss / 1024.0;  // KiB on Linux
  return run;
}

int Usage() {
  std::cerr << "usage: pelmora_pairs --name NAME [--rounds N] [--mark PREFIX] [--app-status N] [--out FILE] "
               "-- APP ARGS... -- FLOOR ARGS...\n";
  return 2;
}

int Main(int argc, char** argv) {
  std::string name, mark, out;
  int rounds = 15, appStatus = 0;
  std::vector<std::string> sides[2];
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--name")
      name = argv[++i];
    else if (arg == "--rounds")
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--mark")
      mark = argv[++i];
    else if (arg == "--out")
      out = argv[++i];
    else if (arg == "--app-status")
      appStatus = std::atoi(argv[++i]);
    else
      return Usage();
  }
  for (auto& side : sides) {
    if (i >= argc) return Usage();
    for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i) side.emplace_back(argv[i]);
    if (side.empty()) return Usage();
  }
  if (name.empty()) return Usage();

  std::vector<double> ms[2], cpu[2], peak[2], ratio, cpuRatio;
  for (int round = 0; round < rounds; ++round) {
    Run pair[2];
    for (int k = 0; k < 2; ++k) {
      const int side = (k + round) % 2;
      std::string why;
      const auto run = RunOnce(sides[side], mark, side == 0 ? appStatus : 0, why);
      if (!run) {
        std::cerr << "pelmora_pairs: " << name << ": " << why << "\n";
        return 1;
      }
      pair[side] = *run;
    }
    for (int side = 0; side < 2; ++side) {
      ms[side].push_back(pair[side].ms);
      cpu[side].push_back(pair[side].cpuMs);
      peak[side].push_back(pair[side].peakMiB);
    }
    ratio.push_back(pair[0].ms / pair[1].ms);
    cpuRatio.push_back(pair[0].cpuMs / pair[1].cpuMs);
  }
  FigureList figures;
  figures.Add(name, SpreadOf(ms[0]), "ms");
  figures.Add(name + "_floor", SpreadOf(ms[1]), "ms");
  figures.Add(name + "_over_floor", SpreadOf(ratio), "x");
  figures.Add(name + "_cpu", SpreadOf(cpu[0]), "ms");
  figures.Add(name + "_floor_cpu", SpreadOf(cpu[1]), "ms");
  figures.Add(name + "_cpu_over_floor", SpreadOf(cpuRatio), "x");
  figures.Add(name + "_peak_rss", SpreadOf(peak[0]), "MiB");
  figures.Add(name + "_floor_peak_rss", SpreadOf(peak[1]), "MiB");
  if (!figures.Write(out)) {
    std::cerr << "pelmora_pairs: could not write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace Pelmora::Bench

int main(int argc, char** argv) { return Pelmora::Bench::Main(argc, argv); }
