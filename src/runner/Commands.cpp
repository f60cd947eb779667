#include <charconv>
#include <functional>
#include <iostream>
#include <ostream>

#include "runner/Arguments.h"
#include "runner/DemoCatalogue.h"
#include "runner/OpenCommand.h"
#include "runner/Version.h"

namespace Pelmora::Runner {

namespace {

constexpr const char* kOpenUsage =
    "usage: pelmora open LINK [options]\n"
    "       pelmora demo [options]\n"
    "\n"
    "Opens a content link (an address whose query names id, and optionally variationID,\n"
    "height and width in centimetres) as a deep link, waits until the artwork has loaded,\n"
    "taps the wall and reports what the visitor sees. `demo` opens the first artwork of the\n"
    "embedded demo shop and takes a screenshot.\n"
    "\n"
    "options:\n"
    "  --shop URL          the shop's base address (default: the settings' shop, or the\n"
    "                      embedded demo shop when that is empty)\n"
    "  --config FILE       the settings file (default: assets/pelmora.json)\n"
    "  --language EN|NL    the app's language\n"
    "  --data-dir DIR      where the favourites are kept\n"
    "  --tap X,Y           where to tap, as fractions of the screen from its top left\n"
    "                      (default 0.5,0.5)\n"
    "  --favourite         switch the favourite toggle on, answering yes\n"
    "  --screenshot [FILE] press the screenshot button; the picture goes to FILE or the\n"
    "                      gallery folder\n"
    "  --wall FILE         a photo of the wall to hang the artwork on\n"
    "  --wall-width M      the real width of that wall photo in metres\n"
    "  --log-level LEVEL   info, warning or error (default info)\n"
    "  --timeout SECONDS   how long to wait for the artwork (default 60)\n"
    "  --help              this text\n"
    "\n"
    "The shop account comes from PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD, or from the\n"
    "settings' shopAccountFile. Exit status: 0 when the artwork is placed and no error shows,\n"
    "1 when an error shows or nothing was placed, 2 for a usage error.\n";

int Usage(std::ostream& err, const std::string& problem) {
  err << "pelmora: " << problem << "\n" << kOpenUsage;
  return 2;
}

std::optional<float> Number(const std::string& text) {
  float value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The options that take a text as it stands.
struct TextSetting {
  const char* what;
  std::function<void(const std::string&)> set;
};

std::optional<TextSetting> FindTextOption(const std::string& word, OpenOptions& options) {
  if (word == "--shop") return TextSetting{"an address", [&](const std::string& v) { options.shop = v; }};
  if (word == "--config") return TextSetting{"a file", [&](const std::string& v) { options.config = v; }};
  if (word == "--data-dir") return TextSetting{"a folder", [&](const std::string& v) { options.dataDir = v; }};
  if (word == "--wall") return TextSetting{"a picture file", [&](const std::string& v) { options.wallPhoto = v; }};
  return std::nullopt;
}

// Parses the options shared by open and demo; the link is required only for open.
int ParseOpen(int argc, char** argv, bool needsLink, OpenOptions& options, std::ostream& out, std::ostream& err) {
  Arguments args(argc, argv);
  bool haveLink = false;
  while (!args.Done()) {
    const std::string word = args.Take();
    auto value = [&](const char* what) -> std::optional<std::string> {
      auto v = args.Value();
      if (!v) Usage(err, std::string(word) + " needs " + what + ".");
      return v;
    };
    if (word == "--help" || word == "-h") {
      out << kOpenUsage;
      return 0;
    } else if (auto text = FindTextOption(word, options)) {
      auto v = value(text->what);
      if (!v) return 2;
      text->set(*v);
    } else if (word == "--language") {
      auto v = value("EN or NL");
      if (!v) return 2;
      if (*v == "EN" || *v == "en")
        options.language = Language::EN;
      else if (*v == "NL" || *v == "nl")
        options.language = Language::NL;
      else
        return Usage(err, "--language takes EN or NL.");
    } else if (word == "--tap") {
      auto v = value("X,Y");
      if (!v) return 2;
      const auto comma = v->find(',');
      auto x = comma == std::string::npos ? std::nullopt : Number(v->substr(0, comma));
      auto y = comma == std::string::npos ? std::nullopt : Number(v->substr(comma + 1));
      if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1)
        return Usage(err, "--tap takes two fractions of the screen, such as 0.5,0.5.");
      options.tap = {*x, *y};
    } else if (word == "--favourite") {
      options.favourite = true;
    } else if (word == "--screenshot") {
      options.screenshot = true;
      // The file is optional: a following word that is no option and no link names it.
      if (!args.Done() && args.Peek().rfind("-", 0) != 0 &&
          (haveLink || !needsLink || args.Peek().find("://") == std::string::npos))
        options.screenshotFile = args.Take();
    } else if (word == "--wall-width") {
      auto v = value("a width in metres");
      if (!v) return 2;
      auto width = Number(*v);
      if (!width || *width <= 0) return Usage(err, "--wall-width takes a width in metres above 0.");
      options.wallWidth = *width;
    } else if (word == "--log-level") {
      auto v = value("info, warning or error");
      if (!v) return 2;
      if (*v == "info")
        options.logLevel = Platform::LogLevel::Info;
      else if (*v == "warning")
        options.logLevel = Platform::LogLevel::Warning;
      else if (*v == "error")
        options.logLevel = Platform::LogLevel::Error;
      else
        return Usage(err, "--log-level takes info, warning or error.");
    } else if (word == "--timeout") {
      auto v = value("seconds");
      if (!v) return 2;
      auto seconds = Number(*v);
      if (!seconds || *seconds <= 0) return Usage(err, "--timeout takes a number of seconds above 0.");
      options.timeoutSeconds = *seconds;
    } else if (word.rfind("-", 0) == 0) {
      return Usage(err, "unknown option " + word + ".");
    } else if (needsLink && !haveLink) {
      options.link = word;
      haveLink = true;
    } else {
      return Usage(err, "unexpected word " + word + ".");
    }
  }
  if (needsLink && !haveLink) return Usage(err, "open needs a LINK.");
  if (options.wallPhoto && options.wallWidth <= 0) return Usage(err, "--wall needs --wall-width too.");
  if (!options.wallPhoto && options.wallWidth > 0) return Usage(err, "--wall-width goes with --wall.");
  return -1;
}

}  // namespace

int RunOpenCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  OpenOptions options;
  if (int status = ParseOpen(argc, argv, true, options, out, err); status >= 0) return status;
  return RunOpen(options, out, err);
}

int RunDemoCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  OpenOptions options;
  if (int status = ParseOpen(argc, argv, false, options, out, err); status >= 0) return status;
  auto catalogue = LoadDemoShopCatalogue(DefaultDemoShopCatalogue());
  if (!catalogue.catalogue) {
    err << "pelmora: " << catalogue.error << "\n";
    return 1;
  }
  // The first artwork at its first size, as an AR link on the demo shop's site would name it.
  const DemoShopArtwork& first = catalogue.catalogue->artworks.front();
  const DemoShopSize& size = first.sizes.front();
  options.link = "https://ar.demo.pelmora.example/?id=" + std::to_string(first.id) + "&height=" + size.height +
                 "&width=" + size.width;
  options.screenshot = true;
  return RunOpen(options, out, err);
}

}  // namespace Pelmora::Runner
