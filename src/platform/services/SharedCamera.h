#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/services/Camera.h"

namespace Pelmora::Platform {

// One camera read by several consumers at once (the preview and the QR decoder), through one
// source: a device opened twice refuses or fights over its pictures. Each consumer reads through
// a tap of its own; the source runs while any tap runs, and every tap is handed each picture
// the feed took that it has not seen yet, the newest when several came.
//
// A live source (a device, or files played at their own pace) is advanced by whichever tap asks.
// A source read frame by frame (files, every frame waiting until it is taken) is advanced only by
// leading taps, so a following tap (the preview) never takes a frame away from the one that must
// see them all (the decoder); it shows each frame the leaders took.
class SharedCamera : public std::enable_shared_from_this<SharedCamera> {
 public:
  SharedCamera(std::unique_ptr<CameraSource> source, bool everyFrame);

  std::unique_ptr<CameraSource> Tap(bool leads);
  // Taps started and not stopped.
  int Running() const { return running_; }

 private:
  class Reader;
  void Join();
  void Leave();
  std::optional<CameraFrame> Take(std::uint64_t& seen, bool leads);

  std::unique_ptr<CameraSource> source_;
  bool everyFrame_;
  int running_ = 0;
  std::optional<CameraFrame> latest_;
  std::uint64_t latestNumber_ = 0;  // counts every picture the feed took, across restarts
};

}  // namespace Pelmora::Platform
