#include "platform/desktop/sandbox/helper/Lockdown.h"

#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

struct FilterDeleter {
  void operator()(scmp_filter_ctx filter) const { seccomp_release(filter); }
};

// Calls that touch nothing outside the process, besides what the descriptors it holds reach.
constexpr const char* kAllowed[] = {
    // memory
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise", "mincore",
    // the descriptors it holds (the socket, memory files, stderr) and pipes of its own, with
    // which a sanitizer's runtime tests whether memory can be read
    "read", "pread64", "write", "writev", "lseek", "fstat", "close", "recvmsg", "sendmsg", "memfd_create", "ftruncate",
    "fallocate", "fcntl", "pipe", "pipe2",
    // threads, time, signals to itself, its end
    "futex", "sched_yield", "getpid", "gettid", "clock_gettime", "clock_getres", "gettimeofday", "nanosleep",
    "clock_nanosleep", "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall", "getrandom",
    "exit", "exit_group",
    // what a sanitizer's runtime asks on the way, about this process alone
    "getrlimit", "sched_getaffinity", "uname"};

Result<void> Refused(const char* what, int error) {
  return Unexpected(std::string("the kernel refuses the parser lockdown (") + what + ": " + std::strerror(-error) +
                    ")");
}

}  // namespace

Result<void> LockDown() {
  std::unique_ptr<std::remove_pointer_t<scmp_filter_ctx>, FilterDeleter> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
  if (!filter) return Unexpected(std::string("the parser lockdown cannot be set up"));
  // Every thread, the waiting main one too.
  if (int e = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1); e != 0) return Refused("threads", e);
  for (const char* name : kAllowed) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) continue;  // not a call on this architecture
    if (int e = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0); e != 0) return Refused(name, e);
  }
  struct Rule {
    const char* name;
    scmp_arg_cmp arg;
  };
  const Rule limited[] = {
      // abort() signals its own process, no other.
      {"tgkill", SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))},
  };
  for (const Rule& rule : limited) {
    const int call = seccomp_syscall_resolve_name(rule.name);
    if (call == __NR_SCMP_ERROR) continue;
    if (int e = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 1, rule.arg); e != 0) return Refused(rule.name, e);
  }
  if (int e = seccomp_load(filter.get()); e != 0) return Refused("load", e);
  return {};
}

}  // namespace Pelmora::Platform::Desktop::Sandbox
