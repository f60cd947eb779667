#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/text/LinkQuery.h"

namespace Pelmora::Platform {

// The phone's deep-link receiver: process-wide. A link that opens or resumes the app is
// delivered on the main thread to every subscriber as its query parameters (read by
// ParseLinkQuery, as every other way in reads a link); a link that arrives
// before anyone subscribed is kept and delivered to the next subscriber.
class DeepLinkReceiver {
 public:
  using Handler = std::function<void(const QueryParameters&)>;

  [[nodiscard]] static ScopedConnection Subscribe(Handler handler);
  // The operating system hands over a link (main thread).
  static void Activate(const std::string& url);
  static void ResetProcessState();

 private:
  static inline Event<const QueryParameters&> linkActivated;
  static inline std::optional<QueryParameters> pending;
};

}  // namespace Pelmora::Platform
