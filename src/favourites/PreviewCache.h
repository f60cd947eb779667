#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/Http.h"
#include "platform/services/Texture.h"

namespace Pelmora {

// The preview pictures of a list's rows: one request and one texture per picture address,
// shared by every row that shows that address, decoded no larger than the rows show it, and
// let go (the request aborted, the texture freed) at the first sweep after no row holds it. A list of
// thousands of favourites of a few pictures then costs a few small textures, whatever is
// scrolled past.
class PreviewCache {
 public:
  using Shown = std::function<void(const std::shared_ptr<const Platform::Texture>&)>;

  // A row's claim on one address. Copying gives an empty hold (a copied row starts without
  // one); dropping or releasing it lets the picture go at the next sweep once it was the last.
  class Hold {
   public:
    Hold() = default;
    Hold(const Hold&) : Hold() {}
    Hold& operator=(const Hold&) = delete;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    ~Hold() { Release(); }
    void Release();
    bool Held() const { return id_ != 0; }

   private:
    friend class PreviewCache;
    struct Impl;
    std::weak_ptr<Impl> cache_;
    std::string url_;
    std::size_t id_ = 0;
  };

  // Pictures decoded at most `maxSide` pixels a side (zero: the network layer's own limit).
  explicit PreviewCache(int maxSide);

  // Holds the picture at `url`: `shown` is called on the main thread once it has arrived (at
  // once when it has already), and never after the hold is released. The download of a new
  // address starts at the next sweep that lets it; a failed one is logged once and shows
  // nothing.
  [[nodiscard]] Hold Acquire(Platform::HttpClient& http, const std::string& url, Shown shown);

  // Lets go of every address no row holds any more (deferred to here, so that rows taking on
  // each other's items in one layout keep the pictures they pass around), and starts the
  // downloads of the addresses held: all of them when `still` (the rows did not move this
  // frame), else those held for kWaitWhileMoving seconds, so rows that a flick carries past
  // fetch nothing. `now` is the frame's time in seconds.
  void Sweep(double now, bool still);
  static constexpr double kWaitWhileMoving = 0.2;

  // Downloads started since the cache was made, and addresses kept now.
  std::size_t RequestsStarted() const;
  std::size_t AddressesHeld() const;

 private:
  std::shared_ptr<Hold::Impl> impl_;
};

}  // namespace Pelmora
