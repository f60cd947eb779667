/*
 * Passes an activated link to the current subscribers, or holds it in a single slot, where a newer
 * link replaces an older one, until Subscribe takes it.
 */
#include "platform/services/DeepLinks.h"

namespace Pelmora::Platform {

ScopedConnection DeepLinkReceiver::Subscribe(Handler handler) {
  ScopedConnection connection = linkActivated.Subscribe(handler);
  if (pending) {
    const QueryParameters link = std::move(*pending);
    // Emptied before the handler runs, so a subscription made inside it does not get the same link
    // again.
    pending.reset();
    handler(link);
  }
  return connection;
}

void DeepLinkReceiver::Activate(const std::string& url) {
  QueryParameters parameters = ParseLinkQuery(url);
  if (linkActivated.Empty()) {
    pending = std::move(parameters);
    return;
  }
  linkActivated.Raise(parameters);
}

void DeepLinkReceiver::ResetProcessState() {
  linkActivated.Clear();
  pending.reset();
}

}  // namespace Pelmora::Platform
