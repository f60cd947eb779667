#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// By its own folder: the benchmarks include this file by its path from the root.
#include "TestHost.h"

// A real HTTP server on 127.0.0.1 for the network tests, and ways to wait for real work.
namespace Pelmora::Testing {

// Register the routes on `server`, then Start(); the port is an ephemeral one.
class LoopbackServer {
 public:
  ~LoopbackServer() { Stop(); }

  // Returns once no handler or logger runs any more; a fixture whose handlers write to its
  // own members calls it before those members go.
  void Stop() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Start() {
    // The library is prebuilt, so CPPHTTPLIB_TCP_NODELAY cannot change its default: set it here.
    server.set_tcp_nodelay(true);
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      server.listen_after_bind();
      finished_ = true;
    });
    // stop() does nothing before the loop has begun, and a short test would then hang in
    // the destructor's join: wait for the loop, which begins at once on a bound port.
    while (!server.is_running() && !finished_) std::this_thread::yield();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server server;

 private:
  int port_ = 0;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 that is bound but not listening, so a connection to it is refused, and
// nobody else can take it while this lives.
class RefusingPort {
 public:
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_;
  int port_ = 0;
};

// A gate a server handler waits at until the test opens it (bounded, so a failing test cannot
// hang the server), and that tells the test when a request has arrived there.
class Gate {
 public:
  void Arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitForArrival(int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// Answers with `body` as a slow line brings it: `chunk` bytes, then a pause, and so on, its
// length announced as a picture server's is.
inline void AnswerSlowly(httplib::Response& res, std::shared_ptr<const std::string> body, const char* type,
                         std::size_t chunk, std::chrono::milliseconds pause) {
  res.set_content_provider(body->size(), type,
                           [body, chunk, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             if (offset > 0) std::this_thread::sleep_for(pause);
                             return sink.write(body->data() + offset, std::min(chunk, length));
                           });
}

}  // namespace Pelmora::Testing
