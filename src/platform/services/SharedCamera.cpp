/*
 * Lets several taps share one camera source: starting or stopping a tap moves a count, and the
 * source runs while that count is above zero. Pictures are numbered as the feed takes them, and a
 * tap compares its last number with the feed's to learn whether the held picture is new to it.
 */
#include "platform/services/SharedCamera.h"

#include <utility>

namespace Pelmora::Platform {

class SharedCamera::Reader final : public CameraSource {
 public:
  Reader(std::shared_ptr<SharedCamera> feed, bool leads) : feed_(std::move(feed)), leads_(leads) {}
  ~Reader() override { Stop(); }

  void Start() override {
    if (running_) return;
    running_ = true;
    // A late reader begins with the picture the feed holds: a still picture comes only once.
    seen_ = 0;
    feed_->Join();
  }
  void Stop() override {
    if (!running_) return;
    running_ = false;
    feed_->Leave();
  }
  std::optional<CameraFrame> TakeFrame() override {
    if (!running_) return std::nullopt;
    return feed_->Take(seen_, leads_);
  }
  CameraState State() const override { return running_ ? feed_->source_->State() : CameraState::Idle; }
  std::string Error() const override { return feed_->source_->Error(); }
  std::vector<std::string> Skipped() const override { return feed_->source_->Skipped(); }

 private:
  std::shared_ptr<SharedCamera> feed_;
  bool leads_;
  bool running_ = false;
  std::uint64_t seen_ = 0;
};

SharedCamera::SharedCamera(std::unique_ptr<CameraSource> source, bool everyFrame)
    : source_(std::move(source)), everyFrame_(everyFrame) {}

std::unique_ptr<CameraSource> SharedCamera::Tap(bool leads) {
  // Each tap holds a share of the feed, so the feed must already be owned by a shared_ptr here.
  return std::make_unique<Reader>(shared_from_this(), leads);
}

void SharedCamera::Join() {
  if (running_++ > 0) return;
  // Pictures of an earlier run are not this run's.
  latest_.reset();
  source_->Start();
}

void SharedCamera::Leave() {
  if (--running_ == 0) source_->Stop();
}

std::optional<CameraFrame> SharedCamera::Take(std::uint64_t& seen, bool leads) {
  // Numbering starts at 1, so a tap reset to 0 gets whatever picture is held. A tap at 3 while the
  // feed holds 5 gets 5 and never 4.
  if (latest_ && latestNumber_ > seen) {
    seen = latestNumber_;
    return latest_;
  }
  if (everyFrame_ && !leads) return std::nullopt;
  auto frame = source_->TakeFrame();
  if (!frame) return std::nullopt;
  latest_ = *frame;
  seen = ++latestNumber_;
  return frame;
}

}  // namespace Pelmora::Platform
