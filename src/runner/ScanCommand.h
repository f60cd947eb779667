#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora scan FILE... [--camera DEVICE]`: the QR screen's camera sees each picture or video
// in turn (or the webcam); a content link opens the artwork as `open` does.
int RunScanCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

// `pelmora qr LINK [--out FILE]`: a printable QR code for a content link the app would follow.
int RunQRCodeCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
