#include "platform/desktop/webkit/WebKitViews.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "platform/core/Log.h"
#include "platform/desktop/AtomicFile.h"
#include "platform/desktop/gtk/EnsureGtk.h"
#include "platform/desktop/gtk/MainContextPump.h"
#include "platform/desktop/webkit/extension/ExtensionProtocol.h"
#include "platform/text/LinkQuery.h"
#include "platform/text/Regex.h"

namespace Pelmora::Platform::Desktop {

namespace {

constexpr int kWidth = 540, kHeight = 960;

// As a PNG file, written atomically so a snapshot is there whole or not at all.
bool WritePng(GdkTexture* texture, const std::filesystem::path& file) {
  GBytes* png = gdk_texture_save_to_png_bytes(texture);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
  const bool written = WriteFileAtomically(file, {std::string_view(data, size)}).has_value();
  g_bytes_unref(png);
  return written;
}

// Our own script world: the page's scripts see neither its script nor its message handler.
constexpr const char* kWorld = "pelmora";
constexpr const char* kLinkHandler = "pelmora";
constexpr const char* kCloseHandler = "pelmoraClose";

// The document-start script, in our world: a capture-phase click listener on the document sees
// a link's click before the page's own listeners and before the engine starts to follow it. Only
// the page's own document catches: a frame's link is the frame's, and the web process's extension
// keeps a frame from reaching a caught address.
std::string LinkScript(const std::string& caught) {
  const std::string pattern = nlohmann::json(caught).dump();
  return "(() => {\n"
         "  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelmora;\n"
         "  if (!channel || window !== window.top) return;\n"
         "  let caught = null;\n"
         "  try { caught = " +
         pattern + " ? new RegExp(" + pattern +
         ", 'y') : null; } catch (e) { caught = null; }\n"
         // Sticky from index 0: the address must begin with a match, not merely carry one.
         "  const atStart = (text) => { caught.lastIndex = 0; return caught.test(text); };\n"
         // Judged by the host it goes to, without a user name and password before it.
         "  const bare = (href) => { try { const u = new URL(href); u.username = ''; u.password = '';"
         " return u.href; } catch (e) { return href; } };\n"
         "  document.addEventListener('click', (event) => {\n"
         "    if (!caught || event.button !== 0) return;\n"
         "    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;\n"
         "    if (!link || typeof link.href !== 'string' || !atStart(bare(link.href))) return;\n"
         "    event.preventDefault();\n"
         "    event.stopImmediatePropagation();\n"
         "    channel.postMessage(link.href);\n"
         "  }, true);\n"
         "})();\n";
}

// In the page's world, where its window.close() is.
constexpr const char* kCloseScript =
    "(() => { const channel = window.webkit && window.webkit.messageHandlers &&"
    " window.webkit.messageHandlers.pelmoraClose;"
    " if (channel) window.close = () => channel.postMessage('close'); })();";

// The patterns every view catches, for the extension of each web process.
std::vector<std::string>& CaughtPatterns() {
  static std::vector<std::string> patterns;
  return patterns;
}

GVariant* PatternList() {
  std::vector<const char*> texts;
  for (const auto& pattern : CaughtPatterns()) texts.push_back(pattern.c_str());
  return g_variant_new_strv(texts.data(), static_cast<gssize>(texts.size()));
}

bool extensionLoaded = false;

std::vector<WebKitView*>& LiveViews() {
  static std::vector<WebKitView*> views;
  return views;
}

}  // namespace

struct Extension {
  // The view of the page the extension names; a page that a navigation moved to a new process
  // has an id of its own until it shows, and is then the one view that is loading.
  static gboolean Message(WebKitWebContext*, WebKitUserMessage* message, gpointer) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ts)"))) return TRUE;
    guint64 page = 0;
    const char* url = nullptr;
    g_variant_get(parameters, "(t&s)", &page, &url);
    WebKitView* told = nullptr;
    for (WebKitView* view : LiveViews())
      if (webkit_web_view_get_page_id(view->view_) == page) told = view;
    if (!told) {
      std::vector<WebKitView*> loading;
      std::copy_if(LiveViews().begin(), LiveViews().end(), std::back_inserter(loading),
                   [](WebKitView* view) { return view->Loading(); });
      if (loading.size() == 1) told = loading.front();
    }
    const std::string what = webkit_user_message_get_name(message);
    if (told)
      told->Told(what, url);
    else
      Log::Warning("Not followed, as no view's: " + std::string(url));
    return TRUE;
  }
};

namespace {

// Beside the module that holds this code once installed, else where the build put it.
std::optional<std::string> ExtensionFolder() {
  std::vector<std::filesystem::path> folders;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CaughtPatterns), &info) && info.dli_fname)
    folders.push_back(std::filesystem::path(info.dli_fname).parent_path() / "web-extensions");
#ifdef PELMORA_WEB_EXTENSION_DIR
  folders.emplace_back(PELMORA_WEB_EXTENSION_DIR);
#endif
  for (const auto& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / WebExtension::kFile, error)) return folder.string();
  }
  return std::nullopt;
}

// Before the first web process starts: the extension, in its sandbox too, told the patterns;
// and the address a refused navigation of the page goes to, which fails at once.
void PrepareWebContext() {
  static std::once_flag once;
  std::call_once(once, [] {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        context, WebExtension::kRefusedScheme,
        [](WebKitURISchemeRequest* request, gpointer) {
          GError* error = g_error_new_literal(g_quark_from_static_string("pelmora"), 1, "refused");
          webkit_uri_scheme_request_finish_error(request, error);
          g_error_free(error);
        },
        nullptr, nullptr);
    const auto folder = ExtensionFolder();
    if (!folder) {
      Log::Warning("The web view's extension " + std::string(WebExtension::kFile) +
                   " is missing: a caught address is opened only on a click or a redirect of the page's own load.");
      return;
    }
    g_signal_connect(context, "user-message-received", G_CALLBACK(Extension::Message), nullptr);
    webkit_web_context_set_web_process_extensions_directory(context, folder->c_str());
    webkit_web_context_add_path_to_sandbox(context, folder->c_str(), TRUE);
    g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(+[](WebKitWebContext* c, gpointer) {
                       webkit_web_context_set_web_process_extensions_initialization_user_data(c, PatternList());
                     }),
                     nullptr);
    extensionLoaded = true;
  });
}

bool IsOfType(GError* error, GQuark domain, int code) {
  return error && error->domain == domain && error->code == code;
}

std::string ToText(JSCValue* value) {
  if (!value) return {};
  char* text = jsc_value_to_string(value);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

}  // namespace

// Work the engine finishes later; finds the view gone when it was destroyed meanwhile.
struct WebKitView::Pending {
  std::weak_ptr<WebKitView*> view;
  std::function<void(JSCValue*)> script;
  std::filesystem::path file;
  std::function<void(Result<void>)> snapshot;

  WebKitView* Alive() const {
    auto held = view.lock();
    return held ? *held : nullptr;
  }
};

WebKitView::WebKitView(bool ownWindow) {
  PrepareWebContext();
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  LiveViews().push_back(this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  // Connected before the handlers are registered, so no message can come in between.
  g_signal_connect(content, (std::string("script-message-received::") + kLinkHandler).c_str(),
                   G_CALLBACK(OnScriptMessage), this);
  g_signal_connect(content, (std::string("script-message-received::") + kCloseHandler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer self) {
                     static_cast<WebKitView*>(self)->RequestClose();
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(content, kLinkHandler, kWorld);
  webkit_user_content_manager_register_script_message_handler(content, kCloseHandler, nullptr);
  InstallScript();
  // The page scrolls under the finger, the wheel and the keys as a phone's web view does, with no
  // bar drawn: the engine's overlay bar faded in and out at 60 frames a second for about three
  // seconds after each load of a long page, each frame a repaint of the page (a third of a core
  // while the screen was otherwise still, measured).
  WebKitUserStyleSheet* noBars =
      webkit_user_style_sheet_new("::-webkit-scrollbar { display: none; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, noBars);
  webkit_user_style_sheet_unref(noBars);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnAddressChanged), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(OnHistoryChanged), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(webkit_web_view_get_network_session(view_), "download-started", G_CALLBACK(OnDownloadStarted), this);

  visible_ = true;
  if (!ownWindow) return;
  window_ = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window_), "Pelmora");
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
  gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
  gtk_window_present(GTK_WINDOW(window_));
}

WebKitView::~WebKitView() {
  *self_ = nullptr;
  std::erase(LiveViews(), this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(content, this);
  webkit_user_content_manager_unregister_script_message_handler(content, kLinkHandler, kWorld);
  webkit_user_content_manager_unregister_script_message_handler(content, kCloseHandler, nullptr);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_network_session(view_), this);
  webkit_web_view_stop_loading(view_);
  if (window_)
    gtk_window_destroy(GTK_WINDOW(window_));
  else
    gtk_widget_set_visible(GTK_WIDGET(view_), FALSE);  // gone at once from the window that shows it
  g_object_unref(view_);
}

GtkWidget* WebKitView::Widget() const { return GTK_WIDGET(view_); }

std::string WebKitView::UserAgent() const {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_));
  return agent ? agent : "";
}

void WebKitView::SetUserAgent(const std::string& userAgent) {
  webkit_settings_set_user_agent(webkit_web_view_get_settings(view_), userAgent.c_str());
}

void WebKitView::Load(const std::string& url) {
  ownLoad_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebKitView::Reload() { webkit_web_view_reload(view_); }

double WebKitView::LoadProgress() const { return webkit_web_view_get_estimated_load_progress(view_); }

void WebKitView::ShowInPlaceOf(const std::string& url, const std::string& html) {
  shownInstead_ = inPlace_ = true;
  webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
}

void WebKitView::Stop() {
  // Inside a page start the decision itself is refused; the engine has sent nothing yet.
  if (starting_)
    stopAsked_ = true;
  else
    webkit_web_view_stop_loading(view_);
}

bool WebKitView::CanGoBack() const { return webkit_web_view_can_go_back(view_); }
bool WebKitView::CanGoForward() const { return webkit_web_view_can_go_forward(view_); }
void WebKitView::GoBack() { webkit_web_view_go_back(view_); }
void WebKitView::GoForward() { webkit_web_view_go_forward(view_); }

std::string WebKitView::Url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

bool WebKitView::Loading() const { return webkit_web_view_is_loading(view_); }

void WebKitView::Show(bool fade, TransitionEdge, float duration, std::function<void()> completed) {
  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_widget_set_visible(window_ ? window_ : widget, TRUE);
  visible_ = true;
  if (!fade || duration <= 0) {
    gtk_widget_set_opacity(widget, 1);
    if (completed) completed();
    return;
  }
  struct Fade {
    gint64 start = 0;
    double seconds;
    std::function<void()> completed;
  };
  gtk_widget_set_opacity(widget, 0);
  gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget* w, GdkFrameClock* clock, gpointer data) -> gboolean {
        auto* fade = static_cast<Fade*>(data);
        const gint64 now = gdk_frame_clock_get_frame_time(clock);
        if (fade->start == 0) fade->start = now;
        const double done = (now - fade->start) / 1e6 / fade->seconds;
        gtk_widget_set_opacity(w, done < 1 ? done : 1);
        if (done < 1) return G_SOURCE_CONTINUE;
        if (fade->completed) fade->completed();
        return G_SOURCE_REMOVE;
      },
      new Fade{0, duration, std::move(completed)}, [](gpointer data) { delete static_cast<Fade*>(data); });
}

void WebKitView::CatchLinks(const std::string& pattern) {
  caught_ = pattern;
  InstallScript();
  auto& patterns = CaughtPatterns();
  if (pattern.empty() || std::find(patterns.begin(), patterns.end(), pattern) != patterns.end()) return;
  patterns.push_back(pattern);
  webkit_web_context_send_message_to_all_extensions(webkit_web_context_get_default(),
                                                    webkit_user_message_new(WebExtension::kPatterns, PatternList()));
}

bool WebKitView::Caught(const std::string& url) const {
  return !caught_.empty() && Regex(caught_).MatchesAtStart(WithoutUserinfo(url));
}

void WebKitView::InstallScript() {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_remove_all_scripts(content);
  WebKitUserScript* links =
      webkit_user_script_new_for_world(LinkScript(caught_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  WebKitUserScript* close = webkit_user_script_new(kCloseScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  for (WebKitUserScript* script : {links, close}) {
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

void WebKitView::RunScript(const std::string& script, std::function<void(JSCValue*)> done) {
  auto* pending = new Pending{self_, std::move(done), {}, {}};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) g_error_free(error);
        if (pending->Alive() && pending->script) pending->script(value);
        if (value) g_object_unref(value);
      },
      pending);
}

void WebKitView::ClickLink(const std::string& text, std::function<void(bool)> done) {
  const std::string wanted = nlohmann::json(text).dump();
  RunScript(
      "(() => { for (const link of document.querySelectorAll('a')) {"
      " if ((link.innerText || link.textContent || '').trim() === " +
          wanted + ") { link.click(); return true; } } return false; })()",
      [done = std::move(done)](JSCValue* value) {
        if (done) done(value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value));
      });
}

void WebKitView::Navigate(const std::string& url) {
  RunScript("window.location.href = " + nlohmann::json(url).dump() + "; true", nullptr);
}

void WebKitView::Snapshot(const std::filesystem::path& file, std::function<void(Result<void>)> done) {
  auto* pending = new Pending{self_, {}, file, std::move(done)};
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Result<void> written;
        if (!texture)
          written = Unexpected(std::string("no snapshot: ") + (error ? error->message : "the view shows nothing"));
        else if (!WritePng(texture, pending->file))
          written = Unexpected("cannot write " + pending->file.string());
        if (error) g_error_free(error);
        if (texture) g_object_unref(texture);
        if (pending->Alive() && pending->snapshot) pending->snapshot(std::move(written));
      },
      pending);
}

bool WebKitView::RaiseStarted(const std::string& url, bool byVisitor) {
  inPlace_ = false;
  starting_ = true;
  byVisitor_ = byVisitor;
  stopAsked_ = false;
  auto alive = self_;
  OnPageStarted.Raise(*this, url);
  if (!*alive) return true;
  starting_ = false;
  byVisitor_ = false;
  return std::exchange(stopAsked_, false);
}

int WebKitView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, void* data) {
  auto* self = static_cast<WebKitView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A response the view cannot show would otherwise be saved as a download.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    webkit_policy_decision_ignore(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    self->RefuseDownload(uri ? uri : "");
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  if (!self->raised_.empty() && url == self->raised_) {
    self->raised_.clear();
  } else if (self->Caught(url) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && extensionLoaded) {
    // Let on to the web process, whose extension stops it before its request and says whether
    // it was the page's own or a frame's.
    return FALSE;
  } else if (self->Caught(url)) {
    // Without it, only what is surely the page's: the visitor's click, a redirect of the page's
    // own load (the engine names the request's destination then), or the app's own load.
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    const bool pages = webkit_navigation_action_is_user_gesture(action) || url == self->ownLoad_ ||
                       (webkit_navigation_action_is_redirect(action) && dest && std::string_view(dest) == "document");
    if (pages)
      self->RaiseStarted(url, webkit_navigation_action_is_user_gesture(action));
    else
      Log::Warning("Not followed, as no navigation of the page itself: " + url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  } else if (self->RaiseStarted(url, webkit_navigation_action_is_user_gesture(action))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One view, as on a phone: a page for a new window opens in this one.
    webkit_policy_decision_ignore(decision);
    self->raised_ = url;
    webkit_web_view_load_uri(self->view_, url.c_str());
    return TRUE;
  }
  return FALSE;
}

void WebKitView::OnLoadChanged(WebKitWebView*, int event, void* data) {
  auto* self = static_cast<WebKitView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) self->Committed(true);
  // A load that failed finishes too, with no page of its own to tell of.
  if (event == WEBKIT_LOAD_FINISHED && !std::exchange(self->failed_, false))
    self->OnPageFinished.Raise(*self, self->Url());
}

int WebKitView::OnLoadFailed(WebKitWebView*, int, const char* uri, GError* error, void* data) {
  auto* self = static_cast<WebKitView*>(data);
  const std::string url = uri ? uri : "";
  self->failed_ = true;
  // Refused or stopped on purpose: the page stays as it was, with nothing to tell.
  if (url.starts_with(std::string(WebExtension::kRefusedScheme) + ":") ||
      IsOfType(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      IsOfType(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return TRUE;
  self->shownInstead_ = false;
  auto alive = self->self_;
  self->OnPageFailed.Raise(*self, url, error && error->message ? error->message : "unknown error");
  // The engine's own page unless a subscriber showed one in its place.
  return *alive && self->shownInstead_;
}

// The page's own address changes with a pushed state too; while a load is under way it names
// where that load goes, so it counts once the history's current entry has it.
void WebKitView::OnAddressChanged(void*, void*, void* data) { static_cast<WebKitView*>(data)->Committed(); }

void WebKitView::OnHistoryChanged(WebKitBackForwardList*, void*, void*, void* data) {
  static_cast<WebKitView*>(data)->Committed();
}

void WebKitView::Committed(bool loaded) {
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view_));
  const std::string url = Url();
  if (!current || url != webkit_back_forward_list_item_get_uri(current)) return;
  const bool back = CanGoBack(), forward = CanGoForward();
  // A load that commits is a page of its own, even at the same address (a retry).
  if (!loaded && url == committed_ && back == couldGoBack_ && forward == couldGoForward_) return;
  committed_ = url, couldGoBack_ = back, couldGoForward_ = forward;
  OnPageCommitted.Raise(*this, url);
}

void WebKitView::Told(const std::string& what, const std::string& url) {
  if (what == WebExtension::kPageNavigation) {
    // Already sent where it fails; it goes nowhere else, whatever the subscribers do.
    RaiseStarted(url, false);
  } else if (what == WebExtension::kFrameNavigation) {
    Log::Warning("Not followed, as a frame's navigation: " + url);
  }
}

void WebKitView::OnClose(WebKitWebView*, void* data) { static_cast<WebKitView*>(data)->RequestClose(); }

void WebKitView::RequestClose() {
  bool close = true;
  auto alive = self_;
  OnShouldClose.Raise(*this, close);
  if (!*alive || !close) return;
  gtk_widget_set_visible(window_ ? window_ : GTK_WIDGET(view_), FALSE);
  visible_ = false;
}

void WebKitView::OnScriptMessage(WebKitUserContentManager*, JSCValue* value, void* data) {
  auto* self = static_cast<WebKitView*>(data);
  // Never followed, stopped or not: the extension would refuse its load anyway.
  self->RaiseStarted(ToText(value), true);
}

void WebKitView::OnDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, void* data) {
  auto* self = static_cast<WebKitView*>(data);
  // The session is shared by every view; each refuses the downloads of its own page.
  if (webkit_download_get_web_view(download) != self->view_) return;
  // Should the engine still ask where to save it, it gets no destination.
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, const char*, gpointer) -> gboolean {
                     webkit_download_cancel(d);
                     return TRUE;
                   }),
                   nullptr);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::string url = uri ? uri : "";
  webkit_download_cancel(download);
  self->RefuseDownload(url);
}

void WebKitView::RefuseDownload(const std::string& url) {
  Log::Warning("Download refused: " + url);
  OnDownloadRefused.Raise(*this, url);
}

bool WebKitViewFactory::ExtensionLoaded() {
  PrepareWebContext();
  return extensionLoaded;
}

Result<std::shared_ptr<WebKitViewFactory>> WebKitViewFactory::Open(Event<>& beforeFrame, bool ownWindows) {
  if (auto display = EnsureGtk(); !display) return Unexpected(std::move(display).error());
  PrepareWebContext();
  auto factory = std::shared_ptr<WebKitViewFactory>(new WebKitViewFactory());
  factory->ownWindows_ = ownWindows;
  factory->pump_ = MainContextPump::On(beforeFrame);
  return factory;
}

}  // namespace Pelmora::Platform::Desktop
