#pragma once

// What the views and our extension in WebKit's web process say to each other.
namespace Pelmora::Platform::Desktop::WebExtension {

// The file of the extension, in its own folder (WebKit loads every module of that folder).
inline constexpr const char* kFile = "pelmora_web_extension.so";
// To the extension: the caught patterns (an array of texts), at its start and when they change.
inline constexpr const char* kPatterns = "patterns";
// From it to the web context, with the page's id and the address (a "(ts)" tuple): a caught
// navigation of the page itself, or of a frame in it.
inline constexpr const char* kPageNavigation = "page-navigation";
inline constexpr const char* kFrameNavigation = "frame-navigation";
// Where the page's caught navigation is sent instead; its load fails without a request.
inline constexpr const char* kRefusedScheme = "pelmora-refused";
inline constexpr const char* kRefusedAddress = "pelmora-refused:navigation";

}  // namespace Pelmora::Platform::Desktop::WebExtension
