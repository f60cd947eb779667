/*
 * Shows the engine's scene in a GTK window and turns mouse, touchpad and keys into the engine's
 * input. After an engine frame, Draw places the scene's web page, compares a fingerprint with the
 * last one and repaints only when they differ: a plain backdrop or the room, with the UI on top.
 * Fit underlies the geometry, so that drawing, pointer positions and the page's place agree on
 * where the screen lies in the window. Window pixels count down from the top, screen points up
 * from the bottom. Closing the window clears the widget pointers, which later steps test.
 */
#include "platform/desktop/gtk/AppWindow.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/gtk/EnsureGtk.h"
#include "platform/desktop/gtk/MainContextPump.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/services/Ar.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/services/WebView.h"
#include "platform/text/TextFormat.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform::Desktop {
namespace {

// The room behind the UI in scenes with an AR session; other screens have a plain backdrop.
bool ShowsTheRoom(const Scene& scene) { return scene.FindComponent<ARSessionOrigin>() != nullptr; }

constexpr std::uint32_t kBackdrop = 0xfff3f1ec;
// Screen points a click of the mouse wheel scrolls: half a row of the favourites list.
constexpr double kWheelStep = 150;

// The largest size with the screen's aspect that fits in `width` x `height`.
std::pair<int, int> Fit(double width, double height, Vector2 screen) {
  // The tighter side sets the scale: 1000 x 1000 for a screen of 400 x 800 gives min(2.5, 1.25),
  // so 500 x 1000. Neither side goes below 1, as callers divide by the result.
  const double scale = std::min(width / screen.x, height / screen.y);
  return {std::max(1, static_cast<int>(std::lround(screen.x * scale))),
          std::max(1, static_cast<int>(std::lround(screen.y * scale)))};
}

// Strict comparisons: rectangles that merely touch along an edge do not overlap, so a bar right
// below the page does not hide it.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A widget of the app that takes touches over the page: the page must not hide it.
bool CoveredByTheApp(const Scene& scene, const Rect& page) {
  for (const UiElement* element : scene.FindComponents<UiElement>(false))
    if (element->raycastTarget && element->screenRect && element->IsActiveAndEnabled() &&
        Overlap(*element->screenRect, page))
      return true;
  return false;
}

// What a frame is drawn from: its size, the room's view and the UI (its fingerprint).
std::uint64_t Fingerprint(int width, int height, const SimulatedRoom& room, const Scene* scene,
                          const std::optional<SceneSnapshot>& snapshot, std::uint64_t ui) {
  Fnv1a hash;
  // Hashes the value's own bytes, so it suits flat values and addresses; a container would be
  // hashed by its bookkeeping, not by what it holds.
  auto add = [&hash](const auto& value) {
    hash.Add(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  };
  add(width), add(height), add(scene);
  // Without a snapshot the room is left out, so a change in it does not repaint a plain screen.
  // Textures count by address, and a picture's also by version, which tells new contents in the
  // same object apart.
  if (snapshot) {
    add(room.photo ? room.photo->texture.get() : nullptr);
    add(snapshot->camera.position), add(snapshot->camera.rotation), add(snapshot->verticalFieldOfView);
    for (const SnapshotPicture& picture : snapshot->pictures) {
      add(picture.corners), add(picture.texture.get());
      if (picture.texture) add(picture.texture->version);
    }
  }
  add(ui);
  return hash.Value();
}

}  // namespace

// Callbacks with the plain signatures GTK calls; `self` is the AppWindow given when each was
// connected.
struct AppWindow::Signals {
  static gboolean CloseRequest(GtkWindow*, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    w->closed_ = true;
    // While pageHolder_ is still set, so that the page is taken out of the box and is not torn
    // down with the window's widgets.
    w->PlacePage(nullptr);
    w->window_ = nullptr;  // GTK destroys it once this returns
    w->picture_ = nullptr;
    w->overlay_ = nullptr;
    w->pageHolder_ = nullptr;
    w->engine_.Quit();
    return FALSE;
  }
  static void DragBegin(GtkGestureDrag*, double x, double y, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    // GTK reports later positions as offsets from here, hence the stored start: a drag from (100,
    // 200) with an offset of (0, -50) is at (100, 150).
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
  // Kept for Scrolled, whose event brings distances but no position.
  static void PointerMoved(GtkEventControllerMotion*, double x, double y, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    w->pointerX_ = x, w->pointerY_ = y;
  }
  // The wheel pulls what is under the pointer up (turned toward the visitor) or down, a click a
  // step; a touchpad by the distance its fingers went.
  static gboolean Scrolled(GtkEventControllerScroll* controller, double, double dy, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    if (dy == 0) return FALSE;
    double points = dy * kWheelStep;
    // A touchpad reports window pixels, which are scaled to screen points so that the content
    // keeps up with the fingers: with a screen of 800 points shown 400 pixels high, 10 pixels
    // become 20 points.
    if (gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE) {
      const Vector2 screen = w->room_.ScreenSize();
      const double h = w->picture_ ? gtk_widget_get_height(w->picture_) : w->options_.height;
      const double fitH = Fit(w->picture_ ? gtk_widget_get_width(w->picture_) : w->options_.width, h, screen).second;
      points = dy * screen.y / fitH;
    }
    w->engine_.GetInput().QueueScroll(w->ToScreen(w->pointerX_, w->pointerY_), static_cast<float>(points));
    return TRUE;
  }
  static std::optional<Key> KeyOf(guint keyval, GdkModifierType state) {
    switch (keyval) {
      case GDK_KEY_Escape:
      case GDK_KEY_BackSpace:
        return Key::Back;
      case GDK_KEY_space:
        return Key::Space;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        return Key::Return;
      case GDK_KEY_F5:
        return Key::Reload;
      case GDK_KEY_r:
      case GDK_KEY_R:
        if (state & GDK_CONTROL_MASK) return Key::Reload;
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  // Escape and reload are caught before a page with the focus sees them (as any browser keeps
  // its reload from the page); the other keys only when the page leaves them (a backspace in
  // one of its fields is the field's).
  static bool BeforeThePage(Key key, guint keyval) { return keyval == GDK_KEY_Escape || key == Key::Reload; }
  static gboolean KeyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                             gpointer self) {
    const auto key = KeyOf(keyval, state);
    // Two controllers call this for the same key, one before the page and one after it, and each
    // takes just the keys of its own phase; otherwise a key would be queued twice. Backspace
    // passes the first and reaches the second if the page leaves it, while Escape, also Key::Back,
    // is taken by the first.
    if (!key || Captures(controller) != BeforeThePage(*key, keyval)) return FALSE;
    static_cast<AppWindow*>(self)->engine_.GetInput().QueueKeyDown(*key);
    return TRUE;
  }
  static void KeyReleased(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                          gpointer self) {
    // Ctrl may well be let go before the R.
    const auto key = KeyOf(keyval, static_cast<GdkModifierType>(state | GDK_CONTROL_MASK));
    if (key && Captures(controller) == BeforeThePage(*key, keyval))
      static_cast<AppWindow*>(self)->engine_.GetInput().QueueKeyUp(*key);
  }
  static bool Captures(GtkEventControllerKey* controller) {
    return gtk_event_controller_get_propagation_phase(GTK_EVENT_CONTROLLER(controller)) == GTK_PHASE_CAPTURE;
  }
  // The overlay asks this whenever it allocates its children; PlacePage queues an allocation when
  // pageRect_ changes. FALSE leaves any other child to GTK's own placement.
  static gboolean PagePosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self) {
    auto* w = static_cast<AppWindow*>(self);
    if (child != w->pageHolder_) return FALSE;
    const Area area = w->WindowArea(w->pageRect_);
    *allocation = {area.x, area.y, area.width, area.height};
    return TRUE;
  }
};

// Shared, so it may outlive the window: the destructor clears window_, after which a wait returns
// at once.
class AppWindow::Clock final : public DisplayClock {
 public:
  explicit Clock(AppWindow* window) : window_(window) {}
  void WaitForFrame(std::chrono::steady_clock::time_point latest) override {
    if (window_) window_->WaitForFrame(latest);
  }
  AppWindow* window_;
};

Result<std::unique_ptr<AppWindow>> AppWindow::Open(Engine& engine, const SimulatedRoom& room, Options options) {
  // The web view's settings too: the window may well show its pages.
  if (auto display = EnsureGtk(); !display) return Unexpected("the window needs a display: " + display.error());
  return std::unique_ptr<AppWindow>(new AppWindow(engine, room, std::move(options)));
}

// Builds the widgets from the inside out, then connects input, then the engine's frame events, and
// presents the window last. The callbacks hold a bare `this`, so the object must stay at its
// address until the destructor has undone them.
AppWindow::AppWindow(Engine& engine, const SimulatedRoom& room, Options options)
    : engine_(engine), room_(room), options_(std::move(options)) {
  window_ = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  picture_ = gtk_picture_new_for_paintable(tiles_.Paintable());
  // Lets the window become smaller than the painted frame's natural size.
  gtk_picture_set_can_shrink(GTK_PICTURE(picture_), TRUE);
  // Keeps the aspect and centres the picture, just as ToScreen and WindowArea reckon with Fit;
  // another mode here would shift touches away from what is seen.
  gtk_picture_set_content_fit(GTK_PICTURE(picture_), GTK_CONTENT_FIT_CONTAIN);
  gtk_widget_set_hexpand(picture_, TRUE);
  gtk_widget_set_vexpand(picture_, TRUE);
  overlay_ = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), picture_);
  pageHolder_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_visible(pageHolder_, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), pageHolder_);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(Signals::PagePosition), this);
  gtk_window_set_child(GTK_WINDOW(window_), overlay_);

  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  g_signal_connect(drag, "drag-begin", G_CALLBACK(Signals::DragBegin), this);
  g_signal_connect(drag, "drag-update", G_CALLBACK(Signals::DragUpdate), this);
  g_signal_connect(drag, "drag-end", G_CALLBACK(Signals::DragEnd), this);
  gtk_widget_add_controller(picture_, GTK_EVENT_CONTROLLER(drag));
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "enter", G_CALLBACK(Signals::PointerMoved), this);
  g_signal_connect(motion, "motion", G_CALLBACK(Signals::PointerMoved), this);
  gtk_widget_add_controller(picture_, motion);
  GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  g_signal_connect(wheel, "scroll", G_CALLBACK(Signals::Scrolled), this);
  gtk_widget_add_controller(picture_, wheel);
  // A controller listens in one phase only, so it takes two to catch some keys ahead of the page
  // and others behind it.
  for (const GtkPropagationPhase phase : {GTK_PHASE_CAPTURE, GTK_PHASE_BUBBLE}) {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, phase);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(Signals::KeyPressed), this);
    g_signal_connect(keys, "key-released", G_CALLBACK(Signals::KeyReleased), this);
    gtk_widget_add_controller(window_, keys);
  }
  g_signal_connect(window_, "close-request", G_CALLBACK(Signals::CloseRequest), this);
  // Counts the frames the window's frame clock begins; being there keeps the clock ticking.
  gtk_widget_add_tick_callback(
      picture_,
      [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        ++static_cast<AppWindow*>(self)->ticks_;
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);

  clock_ = std::make_shared<Clock>(this);
  frameClock_ = clock_;
  pump_ = MainContextPump::On(engine_.OnBeforeFrame);
  afterFrame_ = engine_.OnAfterFrame.Subscribe([this] { Draw(); });
  gtk_window_present(GTK_WINDOW(window_));
  MainContextPump::Drain();
}

// Runs the main loop until ticks_ moves on, the window closes or `latest` passes. Any event ends
// an iteration, so input is handled during the wait and the condition is tested anew each time.
void AppWindow::WaitForFrame(std::chrono::steady_clock::time_point latest) {
  const std::uint64_t seen = ticks_;
  while (ticks_ == seen && !closed_) {
    // Rounded up: with 0.4 ms left the timer gets 1 ms, where rounding down would give 0 and end
    // the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(latest - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // A timer of our own wakes the loop at `latest` should the clock not tick (a hidden window).
    GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
    g_source_set_callback(
        timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timer, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // Another event may have ended the iteration, leaving the timer pending; without this, each
    // round would leave one behind in the main context.
    g_source_destroy(timer);
    g_source_unref(timer);
  }
}

// The links from outside are cut before the widgets go, so that neither a wait nor Draw runs on a
// half-dismantled window. The page leaves the box before the window is destroyed, for it belongs
// to its web view. If the visitor closed the window, window_ is already null and GTK does the
// destroying.
AppWindow::~AppWindow() {
  clock_->window_ = nullptr;
  pump_.reset();
  afterFrame_.Disconnect();
  PlacePage(nullptr);
  if (window_) gtk_window_destroy(GTK_WINDOW(window_));
  MainContextPump::Drain();
}

// Removes the margins around the fitted screen, scales and turns y over. In a picture of 1000 x
// 1000 with a screen of 400 x 800, the screen is 500 wide with 250 to its left, so (500, 250)
// becomes (200, 600). Nothing is clamped: a point in the margin lies outside the screen, such as x
// = 0 at -200.
Vector2 AppWindow::ToScreen(double x, double y) const {
  const Vector2 screen = room_.ScreenSize();
  const double w = picture_ ? gtk_widget_get_width(picture_) : options_.width;
  const double h = picture_ ? gtk_widget_get_height(picture_) : options_.height;
  const auto [fitW, fitH] = Fit(w, h, screen);
  const double left = (w - fitW) / 2, top = (h - fitH) / 2;
  return {static_cast<float>((x - left) / fitW * screen.x), static_cast<float>(screen.y - (y - top) / fitH * screen.y)};
}

// The way back from ToScreen, for a rectangle: in a window of 1000 x 1000 with a screen of 400 x
// 800, the bottom strip {0, 0, 400, 100} lands at x 250, y 875, 500 wide and 125 high.
AppWindow::Area AppWindow::WindowArea(const Rect& rect) const {
  const Vector2 screen = room_.ScreenSize();
  double w = overlay_ ? gtk_widget_get_width(overlay_) : 0, h = overlay_ ? gtk_widget_get_height(overlay_) : 0;
  // Widgets have no size until GTK first lays them out; the size the window was asked to have
  // stands in.
  if (w <= 0 || h <= 0) w = options_.width, h = options_.height;
  const auto [fitW, fitH] = Fit(w, h, screen);
  const double left = (w - fitW) / 2, top = (h - fitH) / 2;
  const double sx = fitW / screen.x, sy = fitH / screen.y;
  // The edges are rounded, not the sizes, so that two rectangles sharing an edge still meet after
  // rounding.
  const int x0 = static_cast<int>(std::lround(left + rect.x * sx));
  const int y0 = static_cast<int>(std::lround(top + (screen.y - rect.y - rect.height) * sy));
  const int x1 = static_cast<int>(std::lround(left + (rect.x + rect.width) * sx));
  const int y1 = static_cast<int>(std::lround(top + (screen.y - rect.y) * sy));
  return {x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
}

// Brings the page's widget, visibility, place and zoom in line with the scene, touching only what
// changed, as Draw calls it even when nothing is repainted. A null scene takes the page out, as
// closing and destruction need.
void AppWindow::PlacePage(const Scene* scene) {
  const WebViewObject* object = scene ? scene->FindComponent<WebViewObject>(false) : nullptr;
  auto* view = object && object->IsActiveAndEnabled() ? dynamic_cast<WebKitView*>(object->View()) : nullptr;
  // A view in a window of its own shows there.
  GtkWidget* widget = view && !view->Window() ? view->Widget() : nullptr;
  if (widget != page_) {
    if (page_) {
      if (pageHolder_) gtk_box_remove(GTK_BOX(pageHolder_), page_);
      // Ours, taken when the page was put in. It keeps page_ valid for the comparison and the
      // removal even if the web view has let go of its widget in the meantime.
      g_object_unref(page_);
    }
    page_ = widget;
    zoom_ = 0;  // a new page is zoomed to the window's scale at once
    if (page_) {
      g_object_ref(page_);
      gtk_widget_set_hexpand(page_, TRUE);
      gtk_widget_set_vexpand(page_, TRUE);
      gtk_box_append(GTK_BOX(pageHolder_), page_);
    }
  }
  if (!pageHolder_) return;
  const Vector2 screen = room_.ScreenSize();
  const Rect rect = object && object->screenRect ? *object->screenRect : Rect{0, 0, screen.x, screen.y};
  // page_ equals `widget` by now, which only a scene can supply, so the scene is dereferenced only
  // when there is one. A covered page stays in the box, merely hidden.
  const bool show = page_ && !CoveredByTheApp(*scene, rect);
  if (show != gtk_widget_get_visible(pageHolder_)) {
    gtk_widget_set_visible(pageHolder_, show);
    // Only on the change to visible; doing it every frame would keep pulling the focus back to the
    // page.
    if (show) gtk_widget_grab_focus(page_);
  }
  if (rect.x != pageRect_.x || rect.y != pageRect_.y || rect.width != pageRect_.width ||
      rect.height != pageRect_.height) {
    pageRect_ = rect;
    gtk_widget_queue_allocate(overlay_);
  }
  if (!page_) return;
  // The page is laid out as in the window's first size and grows and shrinks with the window.
  int w = gtk_widget_get_width(overlay_), h = gtk_widget_get_height(overlay_);
  if (w <= 0 || h <= 0) w = options_.width, h = options_.height;
  // The ratio of the fitted widths: a screen first shown 500 pixels wide and now 750 gives 1.5.
  const double zoom = std::clamp(
      Fit(w, h, screen).first / static_cast<double>(Fit(options_.width, options_.height, screen).first), 0.25, 5.0);
  // The tolerance spares the page a new layout for differences too small to see; a zoom_ of 0 is
  // always far enough from the clamped range to pass.
  if (std::fabs(zoom - zoom_) > 1e-3) {
    zoom_ = zoom;
    webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(page_), zoom_);
  }
}

bool AppWindow::ShowsPage() const { return page_ && pageHolder_ && gtk_widget_get_visible(pageHolder_); }

AppWindow::Area AppWindow::PageArea() const { return WindowArea(pageRect_); }

// The last painted frame with the page blended in, since the page is a widget of its own and never
// part of frame_. When the page cannot be rendered, the frame is returned as it is.
ArgbImage AppWindow::Picture() const {
  ArgbImage image = frame_;
  if (!window_ || !ShowsPage() || image.pixels.empty()) return image;
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_));
  const int w = gtk_widget_get_width(page_), h = gtk_widget_get_height(page_);
  if (!renderer || w <= 0 || h <= 0) return image;
  // The page as the toolkit draws it, through the widget's own snapshot.
  GtkSnapshot* snapshot = gtk_snapshot_new();
  GTK_WIDGET_GET_CLASS(page_)->snapshot(page_, snapshot);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return image;
  const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
  gsk_render_node_unref(node);
  ArgbImage page;
  page.Resize(gdk_texture_get_width(texture), gdk_texture_get_height(texture));
  // GDK delivers 32-bit pixels in the machine's byte order, alpha in the top byte and colours
  // already multiplied by it.
  gdk_texture_download(texture, reinterpret_cast<guchar*>(page.pixels.data()), page.width * sizeof(std::uint32_t));
  g_object_unref(texture);
  // Over the frame where the window shows it; the frame sits in the middle of the window.
  const double windowW = gtk_widget_get_width(overlay_), windowH = gtk_widget_get_height(overlay_);
  const Area area = PageArea();
  // From window to frame coordinates: a frame 500 wide in a window of 1000 starts at 250, so a
  // page at 250 begins at column 0.
  const int left = area.x - static_cast<int>(std::lround((windowW - image.width) / 2));
  const int top = area.y - static_cast<int>(std::lround((windowH - image.height) / 2));
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const int fx = left + x, fy = top + y;
      if (fx < 0 || fy < 0 || fx >= image.width || fy >= image.height) continue;
      const std::uint32_t over = page.At(x, y), alpha = over >> 24;
      std::uint32_t& under = image.pixels[static_cast<std::size_t>(fy) * image.width + fx];
      auto blend = [&](int shift) {
        // `over` is premultiplied, so only `under` is weighted; 127 rounds to nearest.
        // Half-transparent red of 128 over 255 gives 128 + (255 * 127 + 127) / 255 = 255.
        return (over >> shift & 0xff) + ((under >> shift & 0xff) * (255 - alpha) + 127) / 255;
      };
      under = 0xff000000u | blend(16) << 16 | blend(8) << 8 | blend(0);
    }
  return image;
}

void AppWindow::Pressed(double x, double y) {
  pressed_ = true;
  engine_.GetInput().Press(0, ToScreen(x, y));
}

void AppWindow::Moved(double x, double y) {
  // Movement counts only between a press and its release, so the engine sees no touch 0 that was
  // never begun.
  if (pressed_) engine_.GetInput().MoveTo(0, ToScreen(x, y));
}

void AppWindow::Released(double x, double y) {
  if (!pressed_) return;
  // Cleared first, so a second release for the same press is dropped above.
  pressed_ = false;
  engine_.GetInput().Release(0, ToScreen(x, y));
}

// Paints in one of two ways. Without a snapshot the whole frame is backdrop and UI; with one, the
// room is drawn into roomFrame_, copied to frame_ and covered with the UI, limited to the changed
// box where possible.
void AppWindow::Draw() {
  if (!picture_) return;
  const Vector2 screen = room_.ScreenSize();
  int w = gtk_widget_get_width(picture_), h = gtk_widget_get_height(picture_);
  if (w <= 0 || h <= 0) w = options_.width, h = options_.height;
  // Drawn at most at twice the screen's own size, which the toolkit scales up to a larger
  // window: a window of 32767 px a side would otherwise take gigabytes a frame.
  const auto [fitW, fitH] = Fit(std::min<double>(w, 2 * screen.x), std::min<double>(h, 2 * screen.y), screen);

  const Scene* scene = engine_.CurrentScene();
  // Ahead of the fingerprint's early return, because the page must follow the window even when the
  // painted frame stays the same.
  PlacePage(scene);
  auto snapshot = scene && ShowsTheRoom(*scene) ? SnapshotOf(engine_) : std::nullopt;
  const std::optional<std::string> notice = options_.notice ? options_.notice() : std::nullopt;
  // A still screen is drawn once: a frame like the last one is neither painted nor handed over.
  const std::uint64_t ui = scene ? UiPainter::Fingerprint(*scene, notice) : 0;
  const std::uint64_t fingerprint = Fingerprint(fitW, fitH, room_, scene, snapshot, ui);
  if (fingerprint == drawn_) return;
  drawn_ = fingerprint;
  ++painted_;
  if (!snapshot) {
    // frame_ no longer holds a room, so the next room frame has to be put together whole.
    overRoom_.reset();
    frame_.Resize(fitW, fitH);
    std::fill(frame_.pixels.begin(), frame_.pixels.end(), kBackdrop);
    if (scene) painter_.Paint(*scene, screen, frame_, notice);
    tiles_.Update(frame_, PixelBox::All(frame_));
    return;
  }
  // In pixels of the frame to be drawn rather than screen points, so the room comes out at the
  // fitted size.
  snapshot->screenSize = {static_cast<float>(fitW), static_cast<float>(fitH)};
  view_.Redraw(room_, *snapshot, roomFrame_);
  // While the UI stays as it was (a drag), only what the room changed is put together again.
  const bool sameUi = overRoom_ == ui && frame_.width == roomFrame_.width && frame_.height == roomFrame_.height;
  overRoom_ = ui;
  // Read after Redraw, which it describes. New UI or a new size needs the full box, as the room's
  // own changes say nothing about where the UI differs.
  const PixelBox changed = sameUi ? view_.Changed() : PixelBox::All(roomFrame_);
  if (!sameUi) frame_.Resize(roomFrame_.width, roomFrame_.height);
  // Copying the bare room wipes the old UI from the box before it is painted again; painting over
  // it instead would blend translucent parts twice. The box ends before x1 and y1.
  for (int row = changed.y0; row < changed.y1; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * frame_.width;
    std::copy(roomFrame_.pixels.begin() + at + changed.x0, roomFrame_.pixels.begin() + at + changed.x1,
              frame_.pixels.begin() + at + changed.x0);
  }
  if (scene) painter_.Paint(*scene, screen, frame_, notice, changed);
  tiles_.Update(frame_, changed);
}

}  // namespace Pelmora::Platform::Desktop
