#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/gstreamer/EnsureGStreamer.h"
#include "platform/services/Camera.h"

namespace Pelmora::Platform::Desktop {

// A camera feed on GStreamer: `v4l2src` for a named device, `filesrc ! decodebin` for each
// file in turn, converted to the asked pixel format and handed out by an appsink that is only
// ever asked without waiting. A device keeps one newest picture and drops the rest; a file
// (unless played in real time) waits until each frame is taken. A JPEG, PNG or GIF file is read
// by the texture decoder instead, within its pixel limit and texture size, as one frame.
class GstCamera final : public CameraSource {
 public:
  explicit GstCamera(CameraOptions options);
  ~GstCamera() override;
  GstCamera(const GstCamera&) = delete;
  GstCamera& operator=(const GstCamera&) = delete;

  void Start() override;
  void Stop() override;
  std::optional<CameraFrame> TakeFrame() override;
  CameraState State() const override { return state_; }
  std::string Error() const override { return error_; }
  std::vector<std::string> Skipped() const override { return skipped_; }

  const CameraOptions& Options() const { return options_; }
  struct Pipeline;  // the running pipeline, and what its streaming thread tells this one
  // Which file plays now (counts from 0); the number of files once every one has ended.
  std::size_t FileIndex() const { return fileIndex_; }

 private:
  bool Open();
  void Close();
  void Fail(std::string error);
  // Reads the pipeline's error messages; true when one came.
  bool ReadErrors();
  // Passes over the file that plays now for `why`; true when a later file opened.
  bool SkipFile(const std::string& why);
  // Closes this file and opens the next; false when none is left or it cannot be opened.
  bool NextFile();

  CameraOptions options_;
  CameraState state_ = CameraState::Idle;
  std::string error_;
  std::vector<std::string> skipped_;
  std::size_t fileIndex_ = 0;
  std::uint64_t frames_ = 0;
  std::unique_ptr<Pipeline> pipeline_;
  // When the file that plays now was opened, and the frame count then: a file that gave no
  // frame, no error and no end for a while is passed over (decodebin drops an error that comes
  // while it is still plugging the demuxer in, and the file would then wait for ever).
  std::chrono::steady_clock::time_point fileOpened_;
  std::uint64_t framesBeforeFile_ = 0;

  // A picture file is decoded by the project's decoder, not GStreamer, and is its one frame.
  bool showsPicture_ = false;
  std::optional<CameraFrame> picture_;  // until taken
};

}  // namespace Pelmora::Platform::Desktop
