#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace Pelmora::Testing {

// A child process with its standard output (and error) on pipes; ended when it goes.
class Subprocess {
 public:
  // `environment` entries ("NAME=value") are added to this process's own.
  Subprocess(std::vector<std::string> argv, std::vector<std::string> environment = {}) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (auto& e : environment) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_ = fdopen(out[0], "r");
    err_ = fdopen(err[0], "r");
  }
  ~Subprocess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGTERM);
      Wait();
    }
    if (out_) fclose(out_);
    if (err_) fclose(err_);
  }
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // One line of standard output, without its line break; empty at the end.
  std::string ReadLine() {
    char buffer[4096];
    if (!out_ || !fgets(buffer, sizeof buffer, out_)) return "";
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  std::string ReadAll(FILE* stream) {
    std::string all;
    char buffer[4096];
    std::size_t n;
    while (stream && (n = fread(buffer, 1, sizeof buffer, stream)) > 0) all.append(buffer, n);
    return all;
  }
  // Reads both streams to their end (standard error first is safe: the child writes little
  // there) and waits for the exit status.
  int Finish(std::string& out, std::string& err) {
    err = ReadAll(err_);
    out = ReadAll(out_);
    return Wait();
  }
  void Terminate() {
    if (pid_ > 0 && !waited_) kill(pid_, SIGTERM);
  }
  int Wait() {
    int status = 0;
    if (pid_ <= 0) return -1;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  FILE* out_ = nullptr;
  FILE* err_ = nullptr;
};

}  // namespace Pelmora::Testing
