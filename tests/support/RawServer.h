#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/text/TextFormat.h"

// A server on 127.0.0.1 that answers with whatever bytes a test writes to the socket, for the
// faults a well-behaved server library will not commit: a body cut short against its length,
// an answer that never comes, a reset in the middle of a picture, a compressed bomb.
namespace Pelmora::Testing {

class RawServer {
 public:
  struct Request {
    std::string target;
    std::string head;  // the request line and header lines as received
    bool HasHeader(std::string_view name) const {
      // Header names are case-insensitive; the test only ever asks for plain names.
      return Platform::ToLowerAscii(head).find("\r\n" + Platform::ToLowerAscii(name) + ":") != std::string::npos;
    }
  };
  // Writes the answer to `fd` (or holds it, or resets it); the connection closes after.
  using Handler = std::function<void(int fd, const Request&)>;

  RawServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(fd_, 16);
  }
  ~RawServer() { Stop(); }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // An answer for one exact request target; others get a 404.
  void On(const std::string& target, Handler handler) { routes_[target] = std::move(handler); }
  void Start() {
    thread_ = std::thread([this] { Serve(); });
  }
  void Stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Stopping() const { return stopping_; }

  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  std::vector<Request> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // --- Answers ---

  static void Send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  static std::string Answer(int status, std::string_view type, std::string_view body, std::string extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" +
           std::string(body);
  }
  static std::string Reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 302:
        return "Found";
      case 401:
        return "Unauthorized";
      case 404:
        return "Not Found";
      case 500:
        return "Internal Server Error";
      case 503:
        return "Service Unavailable";
      default:
        return "Status";
    }
  }
  static Handler Fixed(int status, std::string type, std::string body, std::string extraHeaders = "") {
    return [answer = Answer(status, type, body, std::move(extraHeaders))](int fd, const Request&) { Send(fd, answer); };
  }
  // Ends the connection with a reset rather than an orderly close.
  static void Reset(int fd) {
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  // Holds the connection, answering nothing, until the client goes or the server stops.
  Handler Silent() {
    return [this](int fd, const Request&) {
      char byte;
      pollfd p{fd, POLLIN, 0};
      while (!stopping_) {
        if (poll(&p, 1, 50) > 0 && recv(fd, &byte, 1, MSG_PEEK) <= 0) return;
      }
    };
  }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      Request request;
      if (ReadHead(client, request.head)) {
        const std::size_t start = request.head.find(' ') + 1;
        request.target = request.head.substr(start, request.head.find(' ', start) - start);
        {
          std::lock_guard lock(mutex_);
          seen_.push_back(request);
        }
        if (auto route = routes_.find(request.target); route != routes_.end())
          route->second(client, request);
        else
          Send(client, Answer(404, "application/json", R"({"code":"rest_no_route"})"));
      }
      close(client);
    }
  }

  // Reads up to the blank line that ends the request head; bounded in size and time.
  bool ReadHead(int fd, std::string& head) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      if (stopping_ || std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::map<std::string, Handler> routes_;
  std::mutex mutex_;
  std::vector<Request> seen_;
  std::thread thread_;
};

}  // namespace Pelmora::Testing
