/*
 * Runs picture and model parsing in helper processes and checks their answers before they become
 * textures or models. The requests go through Run, which takes a helper from Acquire, hands it the
 * input as a file descriptor and lets Feed wait for the reply; the helper then returns to the idle
 * list or is discarded. mutex_ guards that list, the helper count, the process ids and
 * cannotStart_, and returned_ wakes those waiting for a helper. Once cannotStart_ is set it stays
 * set, and Run returns nullopt, which means that the parsing is done in this process.
 */
#include "platform/desktop/sandbox/ParserSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/desktop/sandbox/ModelWire.h"
#include "platform/desktop/sandbox/SandboxWire.h"

extern char** environ;

namespace Pelmora::Platform::Desktop {

using Sandbox::Fd;
using Sandbox::Reply;
using Sandbox::Request;
using Sandbox::RequestKind;

namespace {

// A helper loads its libraries and locks itself down in a few milliseconds; a loaded machine or
// a sanitizer's runtime takes far longer.
constexpr std::chrono::milliseconds kStartLimit{20'000};
constexpr std::chrono::milliseconds kExitGrace{1'000};
// JpegSize reads the header from the first bytes; only a header that runs on past them (large
// metadata) needs the whole file sent.
constexpr std::size_t kHeaderBytes = 256u << 10;
// A helper keeps a memory file for its inputs up to this size; a larger input has one of its own.
constexpr std::size_t kKeptInputBytes = 16u << 20;
constexpr std::size_t kInputGrain = 1u << 20;
// No model the importer reads comes near this; a helper that claims more is not believed.
constexpr std::uint64_t kLargestModelAnswer = 1ull << 30;

std::mutex installedMutex;
std::shared_ptr<ParserSandbox> installed;

const char* Noun(RequestKind kind) { return kind == RequestKind::Model ? "model reader" : "picture decoder"; }

// Whether `fd` has something to read (or has hung up) within `limit`.
bool Readable(int fd, std::chrono::milliseconds limit) {
  pollfd wait{fd, POLLIN, 0};
  // The deadline is fixed once, so a poll cut short by a signal goes on with the time that is
  // left, not with a fresh limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without end, so an overrun counts as 0, which still
    // looks once.
    const int ready = poll(&wait, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the read that follows says what is wrong
  }
}

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return "signal " + std::to_string(WTERMSIG(status)) + (name ? std::string(", SIG") + name : std::string());
  }
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

}  // namespace

struct ParserSandbox::Helper {
  pid_t pid = -1;  // -1 once reaped
  // Keeps the process id after pid is reset, so that Discard can still take it out of pids_.
  pid_t started = -1;
  Fd socket;
  Fd process;           // a pidfd: readable once the helper has ended
  bool ready = false;   // its lockdown confirmed
  bool models = false;  // the model reader's program, not the picture decoders'
  Fd input;             // the memory file its inputs are written into
  std::size_t inputCapacity = 0;
  // Changes when the kept file is replaced by a larger one; 0 in a request means that its file is
  // not the kept one.
  std::uint64_t inputId = 0;

  // Puts `picture` where the request says the helper finds it; `file` is what goes with it: the
  // file the bytes lie in, or a memory file they are written into.
  Result<void> Load(const PictureBytes& picture, Request& request, Fd& file) {
    static std::atomic<std::uint64_t> lastInputId = 0;
    const std::span<const std::uint8_t> bytes = picture.bytes;
    request.inputId = request.inputCapacity = request.inputOffset = 0;
    file.Reset();
    if (bytes.empty()) return {};
    // The bytes already lie in a file, so the request gets a descriptor for it and the offset, and
    // nothing is copied.
    if (picture.fd >= 0) {
      file = Fd(fcntl(picture.fd, F_DUPFD_CLOEXEC, 0));
      if (!file) return Unexpected(std::string("no descriptor: ") + std::strerror(errno));
      request.inputOffset = picture.offset;
      return {};
    }
    if (bytes.size() > kKeptInputBytes) {
      auto made = Sandbox::MemoryFileWith(bytes);
      if (!made) return Unexpected(std::move(made).error());
      file = std::move(*made);
      return {};
    }
    if (bytes.size() > inputCapacity) {
      // Rounds up to whole mebibytes, so that slightly larger inputs fit later without a new file:
      // 1,500,000 bytes get a file of 2,097,152.
      const std::size_t capacity = (bytes.size() + kInputGrain - 1) / kInputGrain * kInputGrain;
      input = Sandbox::NewMemoryFile("pelmora-input", capacity);
      inputCapacity = input ? capacity : 0;
      if (!input) return Unexpected(std::string("no memory file: ") + std::strerror(errno));
      inputId = ++lastInputId;
    }
    // pwrite may take fewer bytes than asked, so the loop goes on from done. The file is not
    // cleared first: the tail of a longer earlier input may follow the new bytes, and the
    // request's inputSize tells where they end.
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = pwrite(input.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return Unexpected(std::string("the memory file takes no more: ") + std::strerror(errno));
      done += static_cast<std::size_t>(wrote);
    }
    request.inputId = inputId;
    request.inputCapacity = inputCapacity;
    file = Fd(dup(input.Get()));
    return {};
  }

  // Lets the helper go (its socket closes), waits up to `grace` for it to end, kills it if it has
  // not, and says how it ended.
  std::string End(std::chrono::milliseconds grace) {
    socket.Reset();
    if (pid <= 0) return "ended";
    bool ended = false;
    // The pidfd lets poll wait for the exit. Without one, waitpid is asked about once a
    // millisecond, and a helper that ends in that time is reaped there.
    if (process)
      ended = Readable(process.Get(), grace);
    else
      for (auto left = grace; !ended && left.count() > 0; left -= std::chrono::milliseconds(1)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          pid = -1;
          return HowItEnded(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    if (!ended) kill(pid, SIGKILL);
    // Whether it ended by itself or was killed, the child must be reaped or it stays a zombie.
    // Setting pid to -1 afterwards makes a second End, or the destructor, leave alone a number the
    // system may have given to another process.
    int status = 0;
    pid_t reaped;
    do reaped = waitpid(pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    pid = -1;
    return reaped < 0 ? "ended" : HowItEnded(status);
  }

  ~Helper() {
    if (pid > 0) End(kExitGrace);
  }
};

struct ParserSandbox::Answer {
  Reply reply;
  Fd data;
};

// Pixel memory lent to the helpers: a memory file sealed against size changes, mapped here
// read-only for good.
struct ParserSandbox::Slab {
  Slab(Fd fd, const std::uint8_t* data, std::size_t capacity, std::uint64_t id)
      : fd(std::move(fd)), data(data), capacity(capacity), id(id) {}
  ~Slab() { munmap(const_cast<std::uint8_t*>(data), capacity); }
  Slab(const Slab&) = delete;
  Slab& operator=(const Slab&) = delete;
  Fd fd;
  const std::uint8_t* data;
  std::size_t capacity;
  std::uint64_t id;
};

class ParserSandbox::SlabPool : public std::enable_shared_from_this<SlabPool> {
 public:
  // The slabs no texture holds, the latest returned first; a few, as each holds a picture's pages.
  static constexpr std::size_t kSpare = 2;

  // Gives the largest spare slab, the likeliest to hold a picture whose size is not known before
  // it is decoded. Null means none is spare, and then the pixels must come in a file of their own.
  std::unique_ptr<Slab> TakeLargest() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return nullptr;
    auto largest = std::max_element(spare_.begin(), spare_.end(),
                                    [](const auto& a, const auto& b) { return a->capacity < b->capacity; });
    auto slab = std::move(*largest);
    spare_.erase(largest);
    return slab;
  }

  void Give(std::unique_ptr<Slab> slab) {
    if (!slab) return;
    std::lock_guard lock(mutex_);
    // New ones go in front, so the one dropped has been in the list longest: with A and B spare,
    // giving C leaves C and A, and B is unmapped.
    spare_.insert(spare_.begin(), std::move(slab));
    if (spare_.size() > kSpare) spare_.pop_back();
  }

  // A fresh memory file from a helper, its first `size` bytes read as pixels (and lent again):
  // whatever it holds beyond them is never mapped.
  Result<std::unique_ptr<Slab>> Adopt(Fd fd, std::size_t size) {
    auto mapped = Sandbox::MapSealed(fd.Get(), size, false);
    if (!mapped) return Unexpected(std::move(mapped).error());
    std::lock_guard lock(mutex_);
    // The slab's capacity is this picture's size, so it can later hold only pictures that need no
    // more bytes.
    return std::make_unique<Slab>(std::move(fd), static_cast<const std::uint8_t*>(*mapped), size, ++lastId_);
  }

  // The first `size` bytes of `slab` as pixels; the slab comes back here when they go.
  PixelBuffer Lend(std::unique_ptr<Slab> slab, std::size_t size) {
    // Gives the slab back when the lease is destroyed. The pool is held weakly, so the pixels may
    // outlive the sandbox; the slab is then simply unmapped.
    struct Lease {
      Lease(std::weak_ptr<SlabPool> pool, std::unique_ptr<Slab> slab) : pool(std::move(pool)), slab(std::move(slab)) {}
      Lease(const Lease&) = delete;
      Lease& operator=(const Lease&) = delete;
      std::weak_ptr<SlabPool> pool;
      std::unique_ptr<Slab> slab;
      ~Lease() {
        if (auto alive = pool.lock()) alive->Give(std::move(slab));
      }
    };
    auto* data = const_cast<std::uint8_t*>(slab->data);
    auto lease = std::make_shared<Lease>(weak_from_this(), std::move(slab));
    return PixelBuffer::Lent(data, size, std::move(lease), false);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Slab>> spare_;
  std::uint64_t lastId_ = 0;
};

ParserSandbox::ParserSandbox(Options options) : options_(std::move(options)), slabs_(std::make_shared<SlabPool>()) {}

ParserSandbox::~ParserSandbox() {
  // Every helper is told at once; then each is waited for.
  for (auto& helper : idle_) helper->socket.Reset();
  idle_.clear();
}

void ParserSandbox::Install(std::shared_ptr<ParserSandbox> sandbox) {
  std::lock_guard lock(installedMutex);
  // Dropping the last reference to the former sandbox runs its destructor here, with
  // installedMutex held, so nothing in it may call Install or Installed.
  installed = std::move(sandbox);
}

std::shared_ptr<ParserSandbox> ParserSandbox::Installed() {
  std::lock_guard lock(installedMutex);
  return installed;
}

std::string ParserSandbox::Program(bool models) const {
  if (!models) return options_.helper.string();
  return (options_.helper.parent_path() / kModelHelperName).string();
}

Result<std::unique_ptr<ParserSandbox::Helper>> ParserSandbox::Spawn(bool models) {
  int pair[2];
  // SOCK_SEQPACKET keeps message borders, so one Receive takes one reply. Close-on-exec keeps both
  // ends from leaking into other helpers, where an open copy would hide a hang-up.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return Unexpected(std::string("no socket pair: ") + std::strerror(errno));
  auto helper = std::make_unique<Helper>();
  helper->models = models;
  helper->socket = Fd(pair[0]);
  Fd theirs(pair[1]);
  // dup2 onto itself would leave close-on-exec set.
  if (theirs.Get() == Sandbox::kHelperSocket) theirs = Fd(fcntl(theirs.Get(), F_DUPFD_CLOEXEC, 10));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The report goes to stdout: a helper neither reads the visitor's input nor writes into it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, theirs.Get(), Sandbox::kHelperSocket);
  const std::string program = Program(models);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  if (options_.testHooks) argv.push_back(const_cast<char*>(Sandbox::kTestHooksArgument));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno. The helper's pid is still -1 here, so
  // its destructor has no process to end.
  if (failed != 0) return Unexpected("cannot run " + program + ": " + std::strerror(failed));
  helper->pid = helper->started = pid;
  helper->process = Fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // While this side's copy stays open, the socket does not report the helper's death as a hang-up.
  theirs.Reset();
  return helper;
}

// Waits for the helper's first message. Each failing path ends the process before it returns, so
// the caller has just the record to dispose of. A helper that hangs up or sends something else
// gets time to exit, so that the error can say how it ended; one still silent at the limit is
// killed at once.
Result<void> ParserSandbox::AwaitReady(Helper& helper) {
  const std::string program = Program(helper.models);
  if (!Readable(helper.socket.Get(), kStartLimit)) {
    helper.End(std::chrono::milliseconds(0));
    return Unexpected(program + " did not start within " + std::to_string(kStartLimit.count() / 1000) + " s");
  }
  Reply ready;
  Fd stray;
  const long got = Sandbox::Receive(helper.socket.Get(), &ready, sizeof ready, stray);
  if (got <= 0 || ready.magic != Sandbox::kReadyMagic) {
    const std::string how = helper.End(kExitGrace);
    return Unexpected(program + " is no parser helper (" + how + ")");
  }
  if (!ready.ok) {
    helper.End(kExitGrace);
    return Unexpected(ready.Error());
  }
  helper.ready = true;
  return {};
}

// Starts one picture helper ahead of need, unless there is a helper already or starting was given
// up. It does not wait for the ready message: Run does that on the first request, so a helper
// whose lockdown fails shows up there.
void ParserSandbox::Prestart() {
  {
    std::lock_guard lock(mutex_);
    if (cannotStart_ || helpers_ > 0) return;
    // Takes the place before the lock is dropped, so that helpers started at the same time stay
    // within the limit.
    ++helpers_;
  }
  auto spawned = Spawn(false);
  if (!spawned) {
    {
      std::lock_guard lock(mutex_);
      --helpers_;
    }
    if (GiveUp()) CannotStart(spawned.error());
    return;
  }
  Return(std::move(*spawned));
  std::lock_guard lock(mutex_);
  pids_.push_back(idle_.back()->started);
}

// True for the first caller alone, so the warning is given once however many requests fail
// together. All waiters are woken, since each must see cannotStart_ and leave.
bool ParserSandbox::GiveUp() {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = !cannotStart_;
    cannotStart_ = true;
  }
  returned_.notify_all();
  return first;
}

// Loops until it has an idle helper of the right program, a place to start one, or the news that
// none can start. With a limit of 1 and an idle picture helper, a model request ends that helper,
// comes round with helpers_ at 0 and spawns the model reader. Null means parse in this process;
// whyNot is filled for at most one caller, which then warns.
std::unique_ptr<ParserSandbox::Helper> ParserSandbox::Acquire(std::string& whyNot, bool models) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (cannotStart_) return nullptr;
    const auto same = std::find_if(idle_.rbegin(), idle_.rend(), [&](const auto& h) { return h->models == models; });
    if (same != idle_.rend()) {
      auto helper = std::move(*same);
      // A reverse iterator's base lies one past its element, so stepping on once before base()
      // names the very element found.
      idle_.erase(std::next(same).base());
      return helper;
    }
    // All there may be are there, one of them idle but of the other program: it makes room.
    if (helpers_ >= std::max(1, options_.helpers) && !idle_.empty()) {
      auto other = std::move(idle_.front());
      idle_.erase(idle_.begin());
      // Discard takes mutex_ itself and may wait for the process to end, so the lock is dropped.
      // The lists may change meanwhile, hence the fresh round.
      lock.unlock();
      Discard(std::move(other));
      lock.lock();
      continue;
    }
    if (helpers_ < std::max(1, options_.helpers)) {
      ++helpers_;
      lock.unlock();
      auto started = Spawn(models);
      if (started)
        if (auto ready = AwaitReady(**started); !ready) started = Unexpected(std::move(ready).error());
      lock.lock();
      if (started) {
        pids_.push_back((*started)->started);
        return std::move(*started);
      }
      --helpers_;
      // Whoever waits parses in this process too.
      if (!cannotStart_) whyNot = started.error();
      cannotStart_ = true;
      returned_.notify_all();
      return nullptr;
    }
    returned_.wait(lock);
  }
}

void ParserSandbox::Return(std::unique_ptr<Helper> helper) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(helper));
  }
  returned_.notify_one();
}

// The process is gone before its place is freed, so a successor does not push the live helpers
// over the limit. The id is read first, as reset destroys the record.
void ParserSandbox::Discard(std::unique_ptr<Helper> helper) {
  const pid_t pid = helper->started;
  helper.reset();
  {
    std::lock_guard lock(mutex_);
    --helpers_;
    std::erase(pids_, pid);
  }
  returned_.notify_one();
}

void ParserSandbox::CannotStart(const std::string& why) {
  if (options_.warn)
    options_.warn("The parser sandbox cannot start (" + why + "): pictures and models are read in this process.");
}

// Refuses further helpers, then kills and reaps those listed, without waiting for running
// requests: a thread in Feed sees its helper hang up and returns a failure. All are signalled
// before the first wait, so they die side by side.
void ParserSandbox::EndNow() {
  std::vector<int> pids;
  {
    std::lock_guard lock(mutex_);
    cannotStart_ = true;
    pids = pids_;
  }
  for (const int pid : pids) kill(pid, SIGKILL);
  for (const int pid : pids) {
    pid_t reaped;
    do reaped = waitpid(pid, nullptr, 0);
    while (reaped < 0 && errno == EINTR);
  }
}

std::vector<int> ParserSandbox::HelperPids() {
  std::lock_guard lock(mutex_);
  return pids_;
}

// Has three outcomes: nullopt when no helper can be had, an error when one failed or could not be
// given the input, and otherwise an Answer, whose reply may itself say that it is not ok. Callers
// must tell all three apart.
std::optional<Result<ParserSandbox::Answer>> ParserSandbox::Run(RequestKind kind, const PictureBytes& input,
                                                                const TextureDecodeOptions& options,
                                                                const std::string& extension, const Slab* slab,
                                                                const Streamed* stream) {
  const std::string noun = Noun(kind);
  auto failure = [&](const std::string& why) {
    return std::optional<Result<Answer>>(Unexpected("The " + noun + " " + why + "."));
  };
  Request request;
  request.kind = kind;
  request.maxSide = options.maxSide;
  request.maxSourcePixels = options.maxSourcePixels;
  request.inputSize = input.bytes.size();
  if (slab) {
    request.slabId = slab->id;
    request.slabCapacity = slab->capacity;
  }
  if (extension.size() >= sizeof request.extension) return failure("reads no format named " + extension);
  std::memcpy(request.extension, extension.data(), extension.size());
  Fd file;
  // Goes round a second time at most, and just for a helper that could not be reached.
  for (int attempt = 0;; ++attempt) {
    std::string whyNot;
    auto helper = Acquire(whyNot, kind == RequestKind::Model);
    if (!helper) {
      if (!whyNot.empty()) CannotStart(whyNot);
      return std::nullopt;
    }
    // A helper started ahead (Prestart) is confirmed on its first request.
    if (!helper->ready)
      if (auto ready = AwaitReady(*helper); !ready) {
        Discard(std::move(helper));
        if (GiveUp()) CannotStart(ready.error());
        return std::nullopt;
      }
    if (stream) {
      // A file of its own for each stream, as it is written while the helper reads it.
      file = Sandbox::NewMemoryFile("pelmora-stream", stream->capacity);
      request.inputCapacity = stream->capacity;
      if (!file) {
        Return(std::move(helper));
        return failure(std::string("was not given the file: no memory file: ") + std::strerror(errno));
      }
    } else if (auto loaded = helper->Load(input, request, file); !loaded) {
      Return(std::move(helper));
      return failure("was not given the file: " + loaded.error());
    }
    const int socket = helper->socket.Get();
    // A helper that ended while it waited (killed, out of memory) is replaced once; the request
    // has not reached it.
    pollfd idle{socket, POLLIN, 0};
    // An idle helper owes no message, so any result but 0 from poll rules it out, be it a hang-up,
    // unasked bytes or an error.
    if (poll(&idle, 1, 0) != 0 ||
        !Sandbox::Send(socket, &request, sizeof request, file.Get(), slab ? slab->fd.Get() : -1)) {
      Discard(std::move(helper));
      if (attempt == 0) continue;
      return failure("could not be reached");
    }
    Answer answer;
    if (auto fed = Feed(*helper, stream, file.Get(), answer); !fed) {
      Discard(std::move(helper));
      return failure(fed.error());
    }
    // The helper can go back before the caller has read the answer: a slab lent for it is out of
    // the pool, so no other request is given it meanwhile.
    Return(std::move(helper));
    return std::optional<Result<Answer>>(std::move(answer));
  }
}

// Waits for the final reply. With a stream, the helper may first ask for more, dataSize telling
// how far it has got; new bytes are then written to the shared file and their total is sent back.
// If 4,096 bytes are written and the source now holds 10,000, this adds 5,904 and reports 10,000.
// Each failing path ends the helper, so Run must discard it.
Result<void> ParserSandbox::Feed(Helper& helper, const Streamed* stream, int file, Answer& answer) {
  const int socket = helper.socket.Get();
  std::size_t written = 0;
  for (;;) {
    // The limit is the helper's own time: waiting for the network is not counted.
    if (!Readable(socket, options_.timeLimit)) {
      helper.End(std::chrono::milliseconds(0));
      return Unexpected("took longer than " + std::to_string(options_.timeLimit.count()) + " ms and was stopped");
    }
    answer.data.Reset();
    const long got = Sandbox::Receive(socket, &answer.reply, sizeof answer.reply, answer.data);
    if (got <= 0) {
      const std::string how = helper.End(got == 0 ? kExitGrace : std::chrono::milliseconds(0));
      return Unexpected(got == 0 ? "stopped (" + how + ")" : "gave a broken answer");
    }
    if (answer.reply.magic == Sandbox::kReplyMagic) return {};
    if (answer.reply.magic != Sandbox::kMoreMagic || !stream) {
      helper.End(std::chrono::milliseconds(0));
      return Unexpected(std::string("gave a broken answer"));
    }
    const ByteSource::View view = stream->bytes.WaitBeyond(answer.reply.dataSize);
    Sandbox::Progress progress;
    progress.state = view.aborted ? Sandbox::Progress::Aborted
                     : view.ended ? Sandbox::Progress::Ended
                                  : Sandbox::Progress::More;
    const std::size_t size = std::min(view.size, stream->capacity);
    while (!view.aborted && written < size) {
      const ssize_t wrote = pwrite(file, view.data + written, size - written, static_cast<off_t>(written));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        // The helper is told of a failed write as an abort, and the loop goes on, since its reply
        // is still to come.
        progress.state = Sandbox::Progress::Aborted;
        break;
      }
      written += static_cast<std::size_t>(wrote);
    }
    progress.available = written;
    if (!Sandbox::Send(socket, &progress, sizeof progress)) {
      helper.End(std::chrono::milliseconds(0));
      return Unexpected(std::string("could not be reached"));
    }
  }
}

std::optional<TextureDecodeResult> ParserSandbox::TextureStream(ByteSource& bytes, std::size_t capacity,
                                                                const TextureDecodeOptions& options) {
  const Streamed stream{bytes, capacity};
  return Picture(RequestKind::TextureStream, PictureBytes{}, options, &stream);
}

std::optional<TextureDecodeResult> ParserSandbox::Picture(RequestKind kind, const PictureBytes& bytes,
                                                          const TextureDecodeOptions& options, const Streamed* stream) {
  // Back to the pool unless the picture is in it.
  struct Unused {
    SlabPool& pool;
    std::unique_ptr<Slab> slab;
    ~Unused() { pool.Give(std::move(slab)); }
  } unused{*slabs_, slabs_->TakeLargest()};
  auto& slab = unused.slab;
  auto answer = Run(kind, bytes, options, {}, slab.get(), stream);
  if (!answer) return std::nullopt;
  if (!*answer) return TextureDecodeResult(Unexpected(std::move(*answer).error()));
  const Reply& reply = (*answer)->reply;
  if (!reply.ok) return TextureDecodeResult(Unexpected(reply.Error()));
  auto broken = [](const std::string& why) {
    return TextureDecodeResult(Unexpected("The picture decoder's answer is broken: " + why + "."));
  };
  const std::int64_t width = reply.width, height = reply.height;
  // maxSide binds just the two texture kinds, and 0 or less means no limit. The numbers come from
  // another process, so they are checked before a size is worked out from them.
  const bool fits = (kind != RequestKind::Texture && kind != RequestKind::TextureStream) || options.maxSide <= 0 ||
                    std::max(width, height) <= options.maxSide;
  if (width <= 0 || height <= 0 || !fits || std::uint64_t(width * height) > options.maxSourcePixels)
    return broken("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  // Four bytes a pixel: 1,000 x 500 needs 2,000,000. The product is taken in 64 bits, as 50,000 x
  // 50,000 would overflow 32.
  const std::size_t size = std::size_t(width * height) * 4;
  PixelBuffer pixels;
  if (reply.inSlab) {
    if (!slab || size > slab->capacity) return broken("a picture larger than the memory lent for it");
    // Moving the slab out leaves unused.slab null, so Give does nothing for it and the lease alone
    // returns it.
    pixels = slabs_->Lend(std::move(slab), size);
  } else {
    if (!(*answer)->data) return broken("no pixels");
    auto adopted = slabs_->Adopt(std::move((*answer)->data), size);
    if (!adopted) return broken(adopted.error());
    pixels = slabs_->Lend(std::move(*adopted), size);
  }
  auto texture = std::make_shared<Platform::Texture>();
  texture->width = static_cast<int>(width);
  texture->height = static_cast<int>(height);
  texture->rgba = std::move(pixels);
  return TextureDecodeResult(std::shared_ptr<const Platform::Texture>(std::move(texture)));
}

std::optional<TextureDecodeResult> ParserSandbox::Texture(std::span<const std::uint8_t> bytes,
                                                          const TextureDecodeOptions& options) {
  return Picture(RequestKind::Texture, PictureBytes{bytes}, options);
}

std::optional<TextureDecodeResult> ParserSandbox::Texture(const PictureBytes& picture,
                                                          const TextureDecodeOptions& options) {
  return Picture(RequestKind::Texture, picture, options);
}

std::optional<TextureDecodeResult> ParserSandbox::JpegPreview(std::span<const std::uint8_t> bytes,
                                                              const TextureDecodeOptions& options) {
  return Picture(RequestKind::JpegPreview, PictureBytes{bytes}, options);
}

// Returns nullopt when no helper can be had, an empty PixelSize when the header gives no usable
// size, and otherwise the size.
std::optional<PixelSize> ParserSandbox::JpegSize(std::span<const std::uint8_t> bytes,
                                                 const TextureDecodeOptions& options) {
  auto ask = [&](std::span<const std::uint8_t> part) -> std::optional<PixelSize> {
    auto answer = Run(RequestKind::JpegSize, PictureBytes{part}, options);
    if (!answer) return std::nullopt;
    // A header the helper could not read (or died on) takes no preview, as in this process.
    if (!*answer || !(*answer)->reply.ok) return PixelSize{};
    const Reply& reply = (*answer)->reply;
    const bool fits = options.maxSide <= 0 || std::max(reply.width, reply.height) <= options.maxSide;
    if (reply.width <= 0 || reply.height <= 0 || !fits) return PixelSize{};
    return PixelSize{reply.width, reply.height};
  };
  auto first = ask(bytes.first(std::min(bytes.size(), kHeaderBytes)));
  // For a file of 3 MiB the first 262,144 bytes are sent, and the whole only if those gave no
  // size. A file no longer than that was sent whole already, so asking again would tell nothing
  // new.
  if (!first || first->width > 0 || bytes.size() <= kHeaderBytes) return first;
  return ask(bytes);
}

std::optional<ModelResult> ParserSandbox::Model(std::string_view bytes, const std::string& extension) {
  const std::span input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto answer = Run(RequestKind::Model, PictureBytes{input}, {}, extension);
  if (!answer) return std::nullopt;
  if (!*answer) return ModelResult(Unexpected(std::move(*answer).error()));
  const Reply& reply = (*answer)->reply;
  if (!reply.ok) return ModelResult(Unexpected(reply.Error()));
  if (!(*answer)->data || reply.dataSize > kLargestModelAnswer)
    return ModelResult(Unexpected(std::string("The model reader's answer is broken: no model.")));
  auto mapped = Sandbox::MapSealedBuffer((*answer)->data.Get(), reply.dataSize, true);
  if (!mapped) return ModelResult(Unexpected("The model reader's answer is broken: " + mapped.error() + "."));
  // ReadModel copies names, vertices and indices into the model's own storage, so the model does
  // not depend on the mapping, which ends with this call.
  return Sandbox::ReadModel(std::span<const std::uint8_t>(mapped->data(), mapped->size()));
}

// The path travels as the request's input bytes, and the reply's error array comes back whole.
// Having no helper is an error here, as there is nothing to fall back on.
Result<std::vector<int>> ParserSandbox::TestTryEscape(const std::string& path) {
  auto answer = Run(RequestKind::TestTryEscape,
                    PictureBytes{{reinterpret_cast<const std::uint8_t*>(path.data()), path.size()}}, {});
  if (!answer) return Unexpected(std::string("The sandbox cannot start."));
  if (!*answer) return Unexpected(std::move(*answer).error());
  if (!(*answer)->reply.ok) return Unexpected((*answer)->reply.Error());
  const auto& errors = (*answer)->reply.errors;
  return std::vector<int>(std::begin(errors), std::end(errors));
}

std::optional<TextureDecodeResult> ParserSandbox::TestShortPixels() {
  return Picture(RequestKind::TestShortPixels, PictureBytes{}, {});
}

}  // namespace Pelmora::Platform::Desktop
