#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Event.h"

namespace Pelmora::Platform {

using QueryParameters = std::map<std::string, std::string>;

// The pieces of a form-encoded query string in order, names and values percent-decoded as
// UTF-8 ("+" is a blank). Empty pieces and pieces without a name are skipped.
std::vector<std::pair<std::string, std::string>> ParseFormQuery(std::string_view query);

// The query of an absolute URL (a scheme is required): the part after the first "?" and
// before any "#"; none for text that is no absolute URL.
std::optional<std::string_view> QueryOfAbsoluteUrl(std::string_view url);

// The phone's deep-link receiver: process-wide. A link that opens or resumes the app is
// delivered on the main thread to every subscriber as its query parameters; a link that arrives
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
