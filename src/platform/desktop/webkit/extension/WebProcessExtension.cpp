// Runs inside WebKit's web process, the only place that knows which frame a request is for: the
// view in the app's process is asked about a navigation without being told whether it is the
// page's own or that of a frame inside it (an advertisement, a hidden frame of another host).
// Every navigation to an address the views catch is stopped here before its request leaves.
// The page's own is sent to a scheme that only fails, so that the page stays as it was, and is
// reported to the view as the page's; a frame's is cancelled and reported as a frame's.
#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/webkit/extension/ExtensionProtocol.h"

namespace {

using namespace Pelmora::Platform::Desktop::WebExtension;

std::vector<GRegex*> patterns;
WebKitWebProcessExtension* self = nullptr;

void SetPatterns(GVariant* list) {
  for (GRegex* regex : patterns) g_regex_unref(regex);
  patterns.clear();
  if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE_STRING_ARRAY)) return;
  gsize count = 0;
  const gchar** texts = g_variant_get_strv(list, &count);
  for (gsize i = 0; i < count; ++i)
    if (GRegex* regex = g_regex_new(texts[i], G_REGEX_ANCHORED, GRegexMatchFlags(0), nullptr))
      patterns.push_back(regex);
  g_free(texts);
}

// As the view judges an address: from its start, without a user name and password.
std::string WithoutUserinfo(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return url;
  const std::size_t host = colon + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", host), url.size());
  const std::size_t at = url.substr(host, end - host).rfind('@');
  if (at == std::string::npos) return url;
  return url.substr(0, host) + url.substr(host + at + 1);
}

bool Caught(const char* uri) {
  const std::string bare = WithoutUserinfo(uri ? uri : "");
  for (GRegex* regex : patterns)
    if (g_regex_match(regex, bare.c_str(), G_REGEX_MATCH_ANCHORED, nullptr)) return true;
  return false;
}

// Through the web context, with the page's id: a page that a navigation to another site has
// moved to a new process can tell no view yet.
void Tell(WebKitWebPage* page, const char* what, const char* uri) {
  webkit_web_process_extension_send_message_to_context(
      self, webkit_user_message_new(what, g_variant_new("(ts)", webkit_web_page_get_id(page), uri)), nullptr, nullptr,
      nullptr);
}

gboolean SendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!Caught(uri)) return FALSE;
  // Set by the engine itself, not by the page: what the request is for.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* mode = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Mode") : nullptr;
  const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  const bool navigation = mode && std::strcmp(mode, "navigate") == 0;
  if (navigation && dest && std::strcmp(dest, "document") == 0) {
    const std::string address = uri;
    // Cancelled outright, the page's load would end on an empty page of its own.
    webkit_uri_request_set_uri(request, kRefusedAddress);
    Tell(page, kPageNavigation, address.c_str());
    return FALSE;
  }
  if (navigation) Tell(page, kFrameNavigation, uri);
  return TRUE;
}

void PageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), nullptr);
}

gboolean Message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kPatterns) == 0)
    SetPatterns(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* data) {
  self = extension;
  SetPatterns(data);
  g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(Message), nullptr);
}
