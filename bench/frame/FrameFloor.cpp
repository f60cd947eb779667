// The least a window frame can cost: a GTK window of the given size that, for each frame of a
// drag over it, hands the toolkit a new frame of its full size and draws nothing into it. The
// frames are timed as the window benchmark times the app's: from the start of the frame in
// which the drag moved to the new frame handed over, the toolkit's render of the frame before
// included. Prints the times in milliseconds, one a line, when the drag ends.
//
//   pelmora_frame_floor WIDTH HEIGHT TITLE
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Floor {
  GtkWidget* picture = nullptr;
  std::uint64_t ticks = 0;
  std::optional<Clock::time_point> frameStart;  // the first frame begun since the last hand-over
  bool moved = false;
  bool ended = false;
  std::vector<double> frames;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT TITLE\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0 || !gtk_init_check()) return 2;
  Floor floor;
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), argv[3]);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  floor.picture = gtk_picture_new();
  gtk_picture_set_can_shrink(GTK_PICTURE(floor.picture), TRUE);
  gtk_window_set_child(GTK_WINDOW(window), floor.picture);
  GtkGesture* drag = gtk_gesture_drag_new();
  g_signal_connect_swapped(drag, "drag-update", G_CALLBACK(+[](Floor* f) { f->moved = true; }), &floor);
  g_signal_connect_swapped(drag, "drag-end", G_CALLBACK(+[](Floor* f) { f->ended = true; }), &floor);
  gtk_widget_add_controller(floor.picture, GTK_EVENT_CONTROLLER(drag));
  gtk_widget_add_tick_callback(
      floor.picture,
      [](GtkWidget*, GdkFrameClock*, gpointer f) -> gboolean {
        ++static_cast<Floor*>(f)->ticks;
        return G_SOURCE_CONTINUE;
      },
      &floor, nullptr);
  gtk_window_present(GTK_WINDOW(window));
  g_signal_connect_swapped(gtk_widget_get_frame_clock(window), "flush-events", G_CALLBACK(+[](Floor* f) {
                             if (!f->frameStart) f->frameStart = Clock::now();
                           }),
                           &floor);

  // Filled once: what is measured is handing a frame over, not drawing it.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xfff3f1ec);
  while (!floor.ended) {
    for (const std::uint64_t seen = floor.ticks; floor.ticks == seen && !floor.ended;)
      g_main_context_iteration(nullptr, TRUE);
    if (!floor.moved || !floor.frameStart) continue;
    floor.moved = false;
    GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size() * sizeof(std::uint32_t));
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, width * 4);
    g_bytes_unref(bytes);
    gtk_picture_set_paintable(GTK_PICTURE(floor.picture), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    floor.frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *floor.frameStart).count());
    floor.frameStart.reset();
  }
  for (const double ms : floor.frames) std::printf("%.4f\n", ms);
  gtk_window_destroy(GTK_WINDOW(window));
  return 0;
}
