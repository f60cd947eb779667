# The installed libraries are static: a consumer links what they link. The services on large
# libraries come as Pelmora::pelmora_desktop_NAME (assimp, gstreamer, zxing, and gtk: the window
# with the web view) to link in whole, or as the modules in lib/pelmora that the desktop host
# loads on first use.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(CURL)
find_dependency(nlohmann_json)
find_dependency(simdjson)
find_dependency(PNG)
find_dependency(GIF)
find_dependency(SQLite3)
find_dependency(ZXing)
find_dependency(assimp)
find_dependency(PkgConfig)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0 gtk4)
pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4 pangocairo cairo librsvg-2.0)
include(${CMAKE_CURRENT_LIST_DIR}/PelmoraTargets.cmake)
