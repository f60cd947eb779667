#pragma once

#include <cstdint>
#include <string>

// The page's side of the web host (web/page/library.js): each call hands one thing to the
// browser's own APIs. Texts are UTF-8, NUL-terminated.
extern "C" {
// Starts a fetch whose answer comes back through pelmora_web_http_text or
// pelmora_web_http_texture with the same id. `headers` is "name\nvalue\n" pairs; kind 0 text,
// 1 texture, 2 bytes; a texture is decoded by the browser to at most `maxSide` px a side, and
// with `preview` a large JPEG's small first picture comes before it.
void pelmora_browser_fetch(int id, const char* url, const char* headers, int kind, int maxSide, int preview);
void pelmora_browser_abort(int id);
// Writes one entry of the page's IndexedDB store (all or nothing, in one transaction).
void pelmora_browser_store(const char* key, const char* json);
void pelmora_browser_toast(const char* text, int longDuration);
// Shows `width` x `height` RGBA pixels on the page's canvas.
void pelmora_browser_show(const std::uint8_t* rgba, int width, int height);
// Shows nothing but pictures on a `width` x `height` canvas: a JSON list of each one's texture
// id, size and corners on screen (top left, top right, bottom right, bottom left; y down).
void pelmora_browser_show_pictures(int width, int height, const char* pictures);
// Keeps `width` x `height` RGBA pixels as picture `id` for the UI, replacing one of that id; with
// no pixels (width 0), forgets it.
void pelmora_browser_texture(int id, const std::uint8_t* rgba, int width, int height);
// Draws the UI over the canvas: a JSON list of widgets (platform/web/WebUi.h).
void pelmora_browser_ui(const char* widgets);
// Reads QR codes in the camera's frames (1), opening it unless the preview has, or stops (0),
// letting go of it; each code comes back through pelmora_web_qr.
void pelmora_browser_qr(int on);
// How many cameras the page found; -1 while it is still looking.
int pelmora_browser_cameras();
// Opens the camera for the preview (1), its pictures at most `maxWidth` x `maxHeight` px (0: as
// the camera gives them), or lets go of it (0); the QR reading shares the stream. Why it could
// not be opened comes back through pelmora_web_camera_failed.
void pelmora_browser_camera(int on, int maxWidth, int maxHeight);
// Whether the camera shows a picture the preview has not had yet; its size goes into size[0] and
// size[1], and pelmora_browser_camera_pixels then writes its RGBA pixels into `into`.
int pelmora_browser_camera_frame(int* size);
void pelmora_browser_camera_pixels(std::uint8_t* into);
// Offers a PNG of the RGBA pixels as a download (or the share sheet) named `name`; the answer
// comes back through pelmora_web_saved.
void pelmora_browser_save_picture(int id, const std::uint8_t* rgba, int width, int height, const char* name);
}
