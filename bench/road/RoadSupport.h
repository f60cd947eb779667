#pragma once

// What the road's programs share: the generated shop, `pelmora open` and the floor as child
// processes, and the figures they print.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/BenchPictures.h"
#include "demoshop/DemoShop.h"

extern char** environ;

namespace Pelmora::Bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
  return values[index];
}

class Figures {
 public:
  // `more`: further fields of the figure (its spread, the load it was measured under).
  void Add(const std::string& name, double value, const std::string& unit, nlohmann::json more = {}) {
    std::printf("%s %.4g %s\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
    nlohmann::json figure{{"name", name}, {"value", value}, {"unit", unit}};
    if (more.is_object()) figure.update(more);
    json_.push_back(std::move(figure));
  }
  void Write(const std::string& file) const {
    if (file.empty()) return;
    std::ofstream(file) << nlohmann::json{{"figures", json_}}.dump(2) << "\n";
  }

 private:
  nlohmann::json json_ = nlohmann::json::array();
};

// --- the generated shop ---

constexpr int kSizes = 100;
struct Artwork {
  long id;
  const char* picture;
};
constexpr Artwork kJpegArtwork{1201, "photo-24mp.jpg"};
constexpr Artwork kPngArtwork{1202, "scan-24mp.png"};
constexpr Artwork kSmallArtwork{1203, "small.jpg"};

// Size i of an artwork: width 20 + i cm, height 30 + i cm; links ask for the last one.
inline std::string LinkFor(const Artwork& artwork) {
  return "https://ar.bench.example/?id=" + std::to_string(artwork.id) + "&height=" + std::to_string(30 + kSizes - 1) +
         "&width=" + std::to_string(20 + kSizes - 1);
}

inline void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::filesystem::path MakeShop(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "images");
  WriteFile(folder / "images" / kJpegArtwork.picture, CameraJpeg(k24MP));
  WriteFile(folder / "images" / kPngArtwork.picture, ScanPng(k24MP));
  WriteFile(folder / "images" / kSmallArtwork.picture, CameraJpeg({800, 600, "small"}));
  nlohmann::json artworks = nlohmann::json::array();
  for (const Artwork& a : {kJpegArtwork, kPngArtwork, kSmallArtwork}) {
    nlohmann::json sizes = nlohmann::json::array();
    for (int i = 0; i < kSizes; ++i)
      sizes.push_back({{"variation", a.id * 100 + i},
                       {"width", std::to_string(20 + i)},
                       {"height", std::to_string(30 + i)},
                       {"price", std::to_string(100 + i)}});
    const std::string n = std::to_string(a.id);
    artworks.push_back({{"id", a.id},
                        {"slug", "artwork-" + n},
                        {"name", "Artwork " + n},
                        {"artist", "Bench Painter"},
                        {"category", "Landschap"},
                        {"technique", "Giclée op katoenpapier"},
                        {"sku", "TVH-" + n},
                        {"picture", a.picture},
                        {"short_description", "<p>A generated artwork.</p>"},
                        {"description", "<p>A generated artwork, in <strong>bands</strong> of colour.</p>"},
                        {"sizes", sizes}});
  }
  const nlohmann::json catalogue{
      {"shop", "Bench shop"}, {"account", {{"user", "bench"}, {"password", "bench-pass"}}}, {"artworks", artworks}};
  const auto file = folder / "catalogue.json";
  std::ofstream(file) << catalogue.dump(2);
  return file;
}

// --- `pelmora open` as the visitor runs it ---

struct ChildRun {
  bool ok = false;
  double wallMs = 0;
  double cpuMs = 0;  // user and system time, its waited-for children's included
  double peakMiB = 0;
};

// The kernel counts a child's memory before its exec as the child's own, so children are
// started by a small launcher forked before any picture is made: their peak is then theirs.
class Launcher {
 public:
  Launcher() {
    int toLauncher[2], fromLauncher[2];
    if (pipe(toLauncher) != 0 || pipe(fromLauncher) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toLauncher[1]);
      close(fromLauncher[0]);
      Serve(toLauncher[0], fromLauncher[1]);
      _exit(0);
    }
    close(toLauncher[0]);
    close(fromLauncher[1]);
    out_ = toLauncher[1];
    in_ = fromLauncher[0];
  }
  ~Launcher() {
    close(out_);
    close(in_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Runs argv with env (NUL-separated lists) to its end.
  ChildRun Run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::string request;
    for (const auto& list : {args, env}) {
      for (const auto& item : list) request += item + '\0';
      request += '\0';
    }
    const std::uint64_t length = request.size();
    ChildRun run;
    if (!WriteAll(out_, &length, sizeof length) || !WriteAll(out_, request.data(), request.size()) ||
        !ReadAll(in_, &run, sizeof run))
      return {};
    return run;
  }

 private:
  static bool WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t written = write(fd, p, n);
      if (written <= 0) return false;
      p += written;
      n -= static_cast<std::size_t>(written);
    }
    return true;
  }
  static bool ReadAll(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
      const ssize_t got = read(fd, p, n);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  static void Serve(int in, int out) {
    for (;;) {
      std::uint64_t length = 0;
      if (!ReadAll(in, &length, sizeof length)) return;
      std::string request(length, '\0');
      if (!ReadAll(in, request.data(), length)) return;
      std::vector<std::vector<char*>> lists(2);
      std::size_t at = 0;
      for (auto& list : lists) {
        while (at < request.size() && request[at] != '\0') {
          list.push_back(&request[at]);
          at += std::strlen(&request[at]) + 1;
        }
        ++at;
        list.push_back(nullptr);
      }
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      ChildRun run;
      const auto start = Clock::now();
      pid_t pid = 0;
      if (posix_spawn(&pid, lists[0][0], &actions, nullptr, lists[0].data(), lists[1].data()) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.wallMs = Ms(Clock::now() - start);
        run.peakMiB = usage.ru_maxrss / 1024.0;  // KiB on Linux
        auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      posix_spawn_file_actions_destroy(&actions);
      if (!WriteAll(out, &run, sizeof run)) return;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
};

// The environment of a child: this one's, with the shop's account and an HTTP cache of its own
// (the user's own cache is left alone).
inline std::vector<std::string> ChildEnvironment(const Demo::DemoShopAccount& account,
                                                 const std::filesystem::path& cache) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("PELMORA_SHOP_") && !entry.starts_with("XDG_CACHE_HOME=")) env.emplace_back(entry);
  }
  env.push_back("XDG_CACHE_HOME=" + cache.string());
  env.push_back("PELMORA_SHOP_USER=" + account.user);
  env.push_back("PELMORA_SHOP_PASSWORD=" + account.password);
  return env;
}

// `pelmora open` on the artwork. Without `cache`, every run is a first visit: an HTTP cache of
// its own, empty, so no run is answered "not modified" from an earlier one; with it, the cache
// that earlier runs filled.
inline ChildRun Open(Launcher& launcher, const std::string& pelmora, const std::string& shop,
                     const Demo::DemoShopAccount& account, const Artwork& artwork, const std::filesystem::path& dataDir,
                     std::filesystem::path cache = {}) {
  if (cache.empty()) {
    cache = dataDir.parent_path() / "cache-open";
    std::filesystem::remove_all(cache);
  }
  return launcher.Run(
      {pelmora, "open", LinkFor(artwork), "--shop", shop, "--data-dir", dataDir.string(), "--log-level", "error"},
      ChildEnvironment(account, cache));
}

}  // namespace Pelmora::Bench
