// The browser side of src/platform/web/Browser.h: each function hands its call to the page's
// host object (pelmora-page.js), which the page gives the module as Module.page.
mergeInto(LibraryManager.library, {
  pelmora_browser_fetch: function (id, url, headers, kind, maxSide, preview) {
    Module.page.fetch(Module, id, UTF8ToString(url), UTF8ToString(headers), kind, maxSide, preview !== 0);
  },
  pelmora_browser_abort: function (id) {
    Module.page.abort(id);
  },
  pelmora_browser_store: function (key, json) {
    Module.page.store(UTF8ToString(key), UTF8ToString(json));
  },
  pelmora_browser_toast: function (text, longDuration) {
    Module.page.toast(UTF8ToString(text), longDuration !== 0);
  },
  pelmora_browser_show: function (rgba, width, height) {
    Module.page.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  pelmora_browser_show_pictures: function (width, height, pictures) {
    Module.page.showPictures(width, height, JSON.parse(UTF8ToString(pictures)));
  },
  pelmora_browser_texture: function (id, rgba, width, height) {
    Module.page.texture(id, HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
  },
  pelmora_browser_ui: function (widgets) {
    Module.page.ui(JSON.parse(UTF8ToString(widgets)));
  },
  pelmora_browser_qr: function (on) {
    Module.page.qr(Module, on !== 0);
  },
  pelmora_browser_cameras: function () {
    return Module.page.cameras();
  },
  pelmora_browser_camera: function (on, maxWidth, maxHeight) {
    Module.page.camera(Module, on !== 0, maxWidth, maxHeight);
  },
  pelmora_browser_camera_frame: function (size) {
    const picture = Module.page.cameraFrame();
    if (!picture) return 0;
    HEAP32[size >> 2] = picture.width;
    HEAP32[(size >> 2) + 1] = picture.height;
    return 1;
  },
  pelmora_browser_camera_pixels: function (into) {
    Module.page.cameraPixels(HEAPU8.subarray(into));
  },
  pelmora_browser_save_picture: function (id, rgba, width, height, name) {
    Module.page.savePicture(Module, id, HEAPU8.slice(rgba, rgba + width * height * 4), width, height,
      UTF8ToString(name));
  },
});
