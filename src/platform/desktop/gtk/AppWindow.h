#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Result.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/desktop/gtk/FrameTiles.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/scene/Engine.h"
#include "platform/services/DisplayClock.h"
#include "platform/ui/Widgets.h"

typedef struct _GtkWidget GtkWidget;

namespace Pelmora::Platform::Desktop {

class MainContextPump;

// The app in a GTK window, driven by the app's own frame loop: before each frame the GLib
// main context is drained (window events, and the web views' work: one drain for all of them,
// MainContextPump); after each frame the room and the UI over it are drawn at the size the
// window shows them and handed to the window in tiles (FrameTiles), of which the toolkit repaints
// only those that changed. The mouse is the visitor's finger (press, motion and
// release of the first button: Began, Moved, Ended), and its wheel scrolls what lies under the
// pointer (the engine's scroll input); Escape is the back key, space and return their keys. Closing the window quits
// the app.
//
// A scene with a web view (a WebKitView made without a window of its own) has the engine's
// widget shown over the picture at the view's screen rectangle, scaled with the window, where
// it takes the mouse and the keys itself (Escape stays the back key). While a widget of the
// app that takes touches (a message panel, a dialog) lies over that rectangle, the page steps
// aside so that the widget can be seen and touched. Leaving the scene takes the page out.
class AppWindow {
 public:
  struct Options {
    int width = 540;  // the window's first size; it keeps the screen's aspect when resized
    int height = 960;
    std::string title = "Pelmora";
    // The notice to show this frame, if any (the desktop's toast).
    std::function<std::optional<std::string>()> notice;
  };

  // Opens the window over `engine`'s current scene and `room`, or says why not when there is no
  // display. Both must outlive the window.
  static Result<std::unique_ptr<AppWindow>> Open(Engine& engine, const SimulatedRoom& room, Options options);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  bool Closed() const { return closed_; }
  // GTK's frame clock: waiting on it runs the toolkit's main loop (the window's events are
  // handled) until the window's next frame begins. It outlives the window harmlessly: then it
  // waits for nothing.
  const std::shared_ptr<DisplayClock>& FrameClock() const { return frameClock_; }
  void WaitForFrame(std::chrono::steady_clock::time_point latest);
  // What the app drew for the window now (a page shown in it not included).
  const ArgbImage& Frame() const { return frame_; }
  // How many frames were painted and handed to the toolkit: only those that differ.
  std::uint64_t FramesPainted() const { return painted_; }
  // The app's screen as the window shows it now: the frame with the page over it as the
  // toolkit draws the page.
  ArgbImage Picture() const;
  // Whether a page shows in the window now, and where (pixels of the window, y down).
  bool ShowsPage() const;
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Area PageArea() const;
  // Where a rectangle of the app's screen (pixels, origin bottom left) shows in the window.
  Area WindowArea(const Rect& rect) const;

 private:
  AppWindow(Engine& engine, const SimulatedRoom& room, Options options);
  void Draw();
  // Takes in, moves or takes out the scene's page.
  void PlacePage(const Scene* scene);
  // A point of the picture widget as a point of the app's screen (pixels, origin bottom left).
  Vector2 ToScreen(double x, double y) const;
  void Pressed(double x, double y);
  void Moved(double x, double y);
  void Released(double x, double y);

  struct Signals;
  Engine& engine_;
  const SimulatedRoom& room_;
  Options options_;
  GtkWidget* window_ = nullptr;
  GtkWidget* picture_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* pageHolder_ = nullptr;  // where the page goes, over the picture
  GtkWidget* page_ = nullptr;        // the page's widget while shown; one reference held
  Rect pageRect_;
  double zoom_ = 1;
  RoomView view_;
  UiPainter painter_;
  ArgbImage roomFrame_;  // the room as view_ last drew it, under the UI of frame_
  ArgbImage frame_;
  FrameTiles tiles_;                       // what the picture shows: frame_ as the toolkit last took it
  std::optional<std::uint64_t> drawn_;     // the fingerprint of what frame_ shows
  std::optional<std::uint64_t> overRoom_;  // the UI's fingerprint when frame_ shows it over the room
  std::uint64_t painted_ = 0;
  bool closed_ = false;
  std::uint64_t ticks_ = 0;  // frames the window's frame clock has begun
  class Clock;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<DisplayClock> frameClock_;
  bool pressed_ = false;
  double pointerX_ = 0, pointerY_ = 0;  // where the pointer is over the picture, for the wheel
  double dragStartX_ = 0, dragStartY_ = 0;
  std::shared_ptr<MainContextPump> pump_;
  ScopedConnection afterFrame_;
};

}  // namespace Pelmora::Platform::Desktop
