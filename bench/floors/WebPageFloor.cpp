// The floor of the in-app browser's first page: a plain WebKitGTK program that opens a window
// of the in-app browser's size on URL, prints "page: URL" once the page has loaded, as
// `pelmora browse` does, and ends.
//   pelmora_web_floor URL
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

bool done = false;
int status = 0;

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("page: %s\n", webkit_web_view_get_uri(view));
  std::fflush(stdout);
  done = true;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  std::fprintf(stderr, "pelmora_web_floor: %s: %s\n", uri, error->message);
  status = 1;
  done = true;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pelmora_web_floor URL\n");
    return 2;
  }
  gtk_init();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 540, 960);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_window_present(GTK_WINDOW(window));
  while (!done) g_main_context_iteration(nullptr, TRUE);
  gtk_window_destroy(GTK_WINDOW(window));
  return status;
}
