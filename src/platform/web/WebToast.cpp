/*
 * Passes a notice to the page, its duration flag as 1 or 0.
 */
#include "platform/web/WebToast.h"

#include "platform/web/Browser.h"

namespace Pelmora::Platform::Web {

void WebToast::Show(const std::string& text, bool longDuration) {
  pelmora_browser_toast(text.c_str(), longDuration ? 1 : 0);
}

}  // namespace Pelmora::Platform::Web
