#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Pelmora::Platform {

// How a camera hands out its pixels: RGBA for showing, one grey byte a pixel for decoding.
enum class PixelFormat { Rgba, Grey };

// One picture of a camera feed: rows top to bottom, as the camera took it (turning and
// mirroring are the preview's business).
struct CameraFrame {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Rgba;
  std::vector<std::uint8_t> pixels;  // width x height x (4 or 1) bytes
  double time = 0;                   // seconds into the stream
  std::uint64_t number = 0;          // counts from 1 within one source
};

// Where a camera's pictures come from: a device, or picture and video files seen in turn (a
// picture is one frame).
struct CameraOptions {
  std::optional<std::string> device;  // a webcam's device node, such as /dev/video0
  std::vector<std::string> files;     // used when no device is named
  PixelFormat format = PixelFormat::Rgba;
  // Files only: play at the stream's own pace, dropping frames nobody took in time (a video
  // player); otherwise every frame waits until it is taken (nothing of a file is missed).
  bool realTime = false;
  // A video's or a webcam's frames with more pixels than this are refused before the first is
  // made, under the same limit as every picture the app decodes.
  std::uint64_t maxSourcePixels = 100'000'000;

  static CameraOptions Device(std::string device, PixelFormat format = PixelFormat::Rgba) {
    CameraOptions options;
    options.device = std::move(device);
    options.format = format;
    return options;
  }
  static CameraOptions Files(std::vector<std::string> files, PixelFormat format = PixelFormat::Rgba,
                             bool realTime = false) {
    CameraOptions options;
    options.files = std::move(files);
    options.format = format;
    options.realTime = realTime;
    return options;
  }
};

enum class CameraState { Idle, Running, Ended, Failed };

// A camera feed on the main thread. Nothing here waits: the consumer takes what is ready once
// a frame (from Engine::OnBeforeFrame), and a device always gives its newest picture.
class CameraSource {
 public:
  virtual ~CameraSource() = default;

  // Opens the device or the first file and begins streaming; a failure shows in State().
  virtual void Start() = 0;
  // Closes the device or file; Start begins again from the first file.
  virtual void Stop() = 0;
  // The next picture if one is ready. Also notices the end of a file (moving on to the next
  // one) and failures.
  virtual std::optional<CameraFrame> TakeFrame() = 0;
  virtual CameraState State() const = 0;
  // Why the source failed; empty otherwise.
  virtual std::string Error() const = 0;
  // The files passed over since Start because they could not be read, each as "FILE: why", in
  // order; a source of files goes on with the next one.
  virtual std::vector<std::string> Skipped() const { return {}; }
};

// The same picture with one grey byte a pixel (Rec. 601 luma), for a feed taken as RGBA.
CameraFrame ToGrey(const CameraFrame& frame);

}  // namespace Pelmora::Platform
