#pragma once

#include <map>
#include <memory>

#include "platform/core/MainThreadQueue.h"
#include "platform/services/Http.h"

namespace Pelmora::Platform::Web {

// HTTP on the browser's fetch: the page makes the request and decodes a picture with its own
// decoders (createImageBitmap), at most kMaxTextureSide a side, so the app never holds more
// than a phone's texture would. Answers reach the app through the frame loop's queue.
class WebHttpClient final : public HttpClient {
 public:
  static constexpr int kMaxTextureSide = 4096;

  explicit WebHttpClient(MainThreadQueue& queue);
  ~WebHttpClient() override;
  std::unique_ptr<HttpTransfer> Start(const HttpRequestData& request, Finished finished) override;

  // The page's answer to transfer `id`: delivered unless the transfer was destroyed since. A
  // preview leaves the transfer going, for the answer that ends it.
  static void Deliver(int id, HttpResponse response);

 private:
  class Transfer;
  struct Pending {
    WebHttpClient* client;
    Finished finished;
  };
  MainThreadQueue& queue_;
  static inline int nextId_ = 1;
  static inline std::map<int, Pending> pending_;
};

}  // namespace Pelmora::Platform::Web
