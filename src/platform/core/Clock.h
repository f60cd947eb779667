#pragma once

#include <chrono>

namespace Pelmora::Platform {

// Gives the time of each new frame in seconds since the start.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double NextFrameTime() = 0;
};

// Fixed steps, so tests never sleep.
class SimulatedClock final : public Clock {
 public:
  explicit SimulatedClock(double step = 1.0 / 60.0) : step_(step) {}
  double NextFrameTime() override { return static_cast<double>(++frames_) * step_; }
  double Step() const { return step_; }

 private:
  double step_;
  long long frames_ = 0;
};

class RealClock final : public Clock {
 public:
  double NextFrameTime() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace Pelmora::Platform
