#include "platform/desktop/gtk/AppWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/services/Ar.h"
#include "platform/services/ScreenshotCapturer.h"

namespace Pelmora::Platform::Desktop {
namespace {

void Drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The room behind the UI in scenes with an AR session; other screens have a plain backdrop.
bool ShowsTheRoom(const Scene& scene) { return scene.FindComponent<ARSessionOrigin>() != nullptr; }

constexpr std::uint32_t kBackdrop = 0xfff3f1ec;

}  // namespace

struct AppWindow::Signals {
  static gboolean CloseRequest(GtkWindow*, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    w->closed_ = true;
    w->window_ = nullptr;  // GTK destroys it once this returns
    w->picture_ = nullptr;
    w->engine_.Quit();
    return FALSE;
  }
  static void DragBegin(GtkGestureDrag*, double x, double y, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    w->dragStartX_ = x, w->dragStartY_ = y;
    w->Pressed(x, y);
  }
  static void DragUpdate(GtkGestureDrag*, double dx, double dy, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    w->Moved(w->dragStartX_ + dx, w->dragStartY_ + dy);
  }
  static void DragEnd(GtkGestureDrag*, double dx, double dy, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    w->Released(w->dragStartX_ + dx, w->dragStartY_ + dy);
  }
  static std::optional<Key> KeyOf(guint keyval) {
    switch (keyval) {
      case GDK_KEY_Escape:
      case GDK_KEY_BackSpace:
        return Key::Back;
      case GDK_KEY_space:
        return Key::Space;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        return Key::Return;
      default:
        return std::nullopt;
    }
  }
  static gboolean KeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer self) {
    const auto key = KeyOf(keyval);
    if (!key) return FALSE;
    static_cast<AppWindow*>(self)->engine_.GetInput().QueueKeyDown(*key);
    return TRUE;
  }
  static void KeyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer self) {
    if (const auto key = KeyOf(keyval)) static_cast<AppWindow*>(self)->engine_.GetInput().QueueKeyUp(*key);
  }
};

std::unique_ptr<AppWindow> AppWindow::Open(Engine& engine, const SimulatedRoom& room, Options options,
                                           std::string& error) {
  if (!gtk_init_check()) {
    error = "no display: the window needs one (set DISPLAY, or run under xvfb-run)";
    return nullptr;
  }
  return std::unique_ptr<AppWindow>(new AppWindow(engine, room, std::move(options)));
}

AppWindow::AppWindow(Engine& engine, const SimulatedRoom& room, Options options)
    : engine_(engine), room_(room), options_(std::move(options)) {
  window_ = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  picture_ = gtk_picture_new();
  gtk_picture_set_can_shrink(GTK_PICTURE(picture_), TRUE);
  gtk_picture_set_content_fit(GTK_PICTURE(picture_), GTK_CONTENT_FIT_CONTAIN);
  gtk_widget_set_hexpand(picture_, TRUE);
  gtk_widget_set_vexpand(picture_, TRUE);
  gtk_window_set_child(GTK_WINDOW(window_), picture_);

  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  g_signal_connect(drag, "drag-begin", G_CALLBACK(Signals::DragBegin), this);
  g_signal_connect(drag, "drag-update", G_CALLBACK(Signals::DragUpdate), this);
  g_signal_connect(drag, "drag-end", G_CALLBACK(Signals::DragEnd), this);
  gtk_widget_add_controller(picture_, GTK_EVENT_CONTROLLER(drag));
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(Signals::KeyPressed), this);
  g_signal_connect(keys, "key-released", G_CALLBACK(Signals::KeyReleased), this);
  gtk_widget_add_controller(window_, keys);
  g_signal_connect(window_, "close-request", G_CALLBACK(Signals::CloseRequest), this);

  beforeFrame_ = engine_.OnBeforeFrame.Subscribe([] { Drain(); });
  afterFrame_ = engine_.OnAfterFrame.Subscribe([this] { Draw(); });
  gtk_window_present(GTK_WINDOW(window_));
  Drain();
}

AppWindow::~AppWindow() {
  beforeFrame_.Disconnect();
  afterFrame_.Disconnect();
  if (window_) gtk_window_destroy(GTK_WINDOW(window_));
  Drain();
}

namespace {

// The largest size with the screen's aspect that fits in `width` x `height`.
std::pair<int, int> Fit(double width, double height, Vector2 screen) {
  const double scale = std::min(width / screen.x, height / screen.y);
  return {std::max(1, static_cast<int>(std::lround(screen.x * scale))),
          std::max(1, static_cast<int>(std::lround(screen.y * scale)))};
}

}  // namespace

Vector2 AppWindow::ToScreen(double x, double y) const {
  const Vector2 screen = room_.ScreenSize();
  const double w = picture_ ? gtk_widget_get_width(picture_) : options_.width;
  const double h = picture_ ? gtk_widget_get_height(picture_) : options_.height;
  const auto [fitW, fitH] = Fit(w, h, screen);
  const double left = (w - fitW) / 2, top = (h - fitH) / 2;
  return {static_cast<float>((x - left) / fitW * screen.x), static_cast<float>(screen.y - (y - top) / fitH * screen.y)};
}

void AppWindow::Pressed(double x, double y) {
  pressed_ = true;
  engine_.GetInput().Press(0, ToScreen(x, y));
}

void AppWindow::Moved(double x, double y) {
  if (pressed_) engine_.GetInput().MoveTo(0, ToScreen(x, y));
}

void AppWindow::Released(double x, double y) {
  if (!pressed_) return;
  pressed_ = false;
  engine_.GetInput().Release(0, ToScreen(x, y));
}

void AppWindow::Draw() {
  if (!picture_) return;
  const Vector2 screen = room_.ScreenSize();
  int w = gtk_widget_get_width(picture_), h = gtk_widget_get_height(picture_);
  if (w <= 0 || h <= 0) w = options_.width, h = options_.height;
  const auto [fitW, fitH] = Fit(w, h, screen);

  const Scene* scene = engine_.CurrentScene();
  auto snapshot = scene && ShowsTheRoom(*scene) ? SnapshotOf(engine_) : std::nullopt;
  if (snapshot) {
    snapshot->screenSize = {static_cast<float>(fitW), static_cast<float>(fitH)};
    view_.Draw(room_, *snapshot, frame_);
  } else {
    frame_.Resize(fitW, fitH);
    std::fill(frame_.pixels.begin(), frame_.pixels.end(), kBackdrop);
  }
  if (scene) painter_.Paint(*scene, screen, frame_, options_.notice ? options_.notice() : std::nullopt);

  GBytes* bytes = g_bytes_new(frame_.pixels.data(), frame_.pixels.size() * sizeof(std::uint32_t));
  GdkTexture* texture = gdk_memory_texture_new(fitW, fitH, GDK_MEMORY_DEFAULT, bytes, fitW * sizeof(std::uint32_t));
  g_bytes_unref(bytes);
  gtk_picture_set_paintable(GTK_PICTURE(picture_), GDK_PAINTABLE(texture));
  g_object_unref(texture);
}

}  // namespace Pelmora::Platform::Desktop
