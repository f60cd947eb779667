/*
 * Builds the command line options that several commands share and starts the host they run on.
 * Each Add function registers callbacks that write straight into the caller's options object, so
 * that object must stay alive and in place until the table has parsed the arguments. A callback
 * returns nullopt when it accepts a value, or a text saying what it would have taken. Rules that
 * involve two options are registered as checks, since either option may come first on the command
 * line. The larger groups are put together from the smaller ones.
 */
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

const char* const kAccountAndStatusHelp =
    "The shop account comes from PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD, or from the\n"
    "settings' shopAccountFile. Exit status: 0 when the artwork is placed and no error shows,\n"
    "1 when an error shows or nothing was placed, 2 for a usage error.\n";

// Returns null after writing the reason to `err`, so callers have just the exit status left to
// choose.
std::unique_ptr<Host::DesktopHost> StartHost(const Host::HostOptions& options, std::ostream& err) {
  auto host = Host::DesktopHost::Start(options);
  if (!host) {
    err << "pelmora: " << host.error() << "\n";
    return nullptr;
  }
  // The explicit move is needed: a dereferenced result is not a local variable that `return` would
  // move by itself.
  return std::move(*host);
}

void AddHostOptions(OptionTable& table, Host::HostOptions& options) {
  // Makes a callback that stores the text unchanged. The generic parameter lets it serve any field
  // that a string can be assigned to, and the inner lambda refers to that field itself, not to a
  // copy.
  auto text = [](auto& field) {
    return [&field](const std::string& value) -> std::optional<std::string> {
      field = value;
      return std::nullopt;
    };
  };
  table
      .Value("--shop", "URL",
             "the shop's base address (default: the settings' shop, or the\n"
             "embedded demo shop when that is empty)",
             text(options.shop))
      .Value("--config", "FILE", "the settings file (default: assets/pelmora.json)", text(options.config))
      .Value("--language", "EN|NL", "the app's language",
             [&options](const std::string& value) -> std::optional<std::string> {
               // Just these two spellings of each language pass; a mixed one such as "En" is
               // refused.
               if (value == "EN" || value == "en")
                 options.language = Language::EN;
               else if (value == "NL" || value == "nl")
                 options.language = Language::NL;
               else
                 return "takes EN or NL.";
               return std::nullopt;
             })
      .Value("--data-dir", "DIR", "where the favourites are kept", text(options.dataDir))
      .Value("--wall", "FILE", "a photo of the wall to hang the artwork on", text(options.wallPhoto))
      .Value("--wall-width", "M", "the real width of that wall photo in metres",
             [&options](const std::string& value) -> std::optional<std::string> {
               auto width = ParseNumber(value);
               // Written as a negated comparison so that NaN, for which every ordering test is
               // false, would be refused as well.
               if (!width || !(*width > 0)) return "takes a width in metres above 0.";
               options.wallWidth = *width;
               return std::nullopt;
             })
      .Value("--log-level", "LEVEL", "info, warning or error (default info)",
             [&options](const std::string& value) -> std::optional<std::string> {
               if (value == "info")
                 options.logLevel = Platform::LogLevel::Info;
               else if (value == "warning")
                 options.logLevel = Platform::LogLevel::Warning;
               else if (value == "error")
                 options.logLevel = Platform::LogLevel::Error;
               else
                 return "takes info, warning or error.";
               return std::nullopt;
             })
      .Check([&options]() -> std::optional<std::string> {
        // The callback above stores no width of 0 or less, so such a value here means --wall-width
        // was not given.
        if (options.wallPhoto && options.wallWidth <= 0) return "--wall needs --wall-width too.";
        if (!options.wallPhoto && options.wallWidth > 0) return "--wall-width goes with --wall.";
        return std::nullopt;
      });
}

// Hands each accepted point to `tap`, which decides what a repeat means: the start command appends
// it to a list, while a visit overwrites the earlier point.
void AddTapOption(OptionTable& table, const std::string& help, std::function<void(Platform::Vector2)> tap) {
  table.Value("--tap", "X,Y", help, [tap = std::move(tap)](const std::string& value) -> std::optional<std::string> {
    const auto comma = value.find(',');
    // The test for a missing comma also guards the second substr: npos + 1 wraps round to 0, so
    // "5" would otherwise be read as its own y part.
    auto x = comma == std::string::npos ? std::nullopt : ParseNumber(value.substr(0, comma));
    auto y = comma == std::string::npos ? std::nullopt : ParseNumber(value.substr(comma + 1));
    // Both ends count, so 0,0 and 1,1 are accepted, while 1.2,0.5 is refused. The negated ranges
    // would turn NaN away too.
    if (!x || !y || !(*x >= 0 && *x <= 1) || !(*y >= 0 && *y <= 1))
      return "takes two fractions of the screen, such as 0.5,0.5.";
    tap({*x, *y});
    return std::nullopt;
  });
}

// `seconds` is written only for an accepted value, so the caller's default holds when the option
// is left out.
void AddTimeoutOption(OptionTable& table, const std::string& help, double& seconds) {
  table.Value("--timeout", "SECONDS", help, [&seconds](const std::string& value) -> std::optional<std::string> {
    auto parsed = ParseNumber(value);
    if (!parsed || !(*parsed > 0)) return "takes a number of seconds above 0.";
    seconds = *parsed;
    return std::nullopt;
  });
}

// These callbacks only record what the visitor should do; Visit::Run carries it out once the
// artwork has arrived, in its own fixed order and not in the order of the options.
void AddVisitOptions(OptionTable& table, OpenOptions& options) {
  AddTapOption(table,
               "where to tap, as fractions of the screen from its top left\n"
               "(default 0.5,0.5)",
               [&options](Platform::Vector2 at) { options.tap = at; });
  table.Flag("--favourite", "switch the favourite toggle on, answering yes", [&options] { options.favourite = true; })
      .OptionalValue("--screenshot", "FILE",
                     "press the screenshot button; the picture goes to FILE or the\n"
                     "gallery folder",
                     [&options](std::optional<std::string> file) {
                       // The option alone asks for a screenshot. A file name is stored only when
                       // given, which leaves the gallery folder as the destination otherwise.
                       options.screenshot = true;
                       if (file) options.screenshotFile = *file;
                     });
  AddTimeoutOption(table, "how long to wait for the artwork (default 60)", options.timeoutSeconds);
  table.Value("--size", "WxH",
              "after placing, choose the size W by H centimetres in the size list\n"
              "(say 70x100)",
              [&options](const std::string& value) -> std::optional<std::string> {
                // The text is in centimetres and the stored size in metres, so 70x100 becomes 0.7
                // by 1. A refused text leaves `size` empty.
                options.size = ParseSize(value);
                if (!options.size) return "takes a width and a height in centimetres, as 70x100.";
                return std::nullopt;
              });
}

// OpenOptions derives from HostOptions, so this one object serves the host and loader groups as
// well as the visit's.
void AddOpenOptions(OptionTable& table, OpenOptions& options) {
  table.Word(
      "LINK",
      [&options](const std::string& link) -> std::optional<std::string> {
        options.link = link;
        return std::nullopt;
      },
      // A screenshot file is never an address.
      [](const std::string& word) { return word.find("://") != std::string::npos; });
  // A command built on this one must not add the host, visit or loader groups again, as they are
  // all registered from here.
  AddHostOptions(table, options);
  AddVisitOptions(table, options);
  AddLoaderOptions(table, options);
  table.Value("--also", "LINK", "after placing, hang this artwork beside it too (again for more, up to 6 in all)",
              [&options](const std::string& link) -> std::optional<std::string> {
                // Appends where most options overwrite, so repeats add up and the artworks are
                // hung in the order given.
                options.alsoLinks.push_back(link);
                return std::nullopt;
              });
}

// Takes the host's part of the options alone, so commands without a scripted visit can use it too.
void AddLoaderOptions(OptionTable& table, Host::HostOptions& options) {
  table
      .Value("--loader", "KIND",
             "what reads the artwork: shop (the REST API with the account),\n"
             "woocommerce-store (the public Store API, no account), wordpress-media\n"
             "or wordpress-post (a WordPress site's media item or post); default:\n"
             "the settings' loader, shop unless they say otherwise",
             [&options](const std::string& value) -> std::optional<std::string> {
               // An unknown name leaves `loader` empty, which is also its state when the option is
               // not given; the returned text tells the two apart.
               options.loader = ParseContentLoader(value);
               if (!options.loader) return "takes shop, woocommerce-store, wordpress-media or wordpress-post.";
               return std::nullopt;
             })
      .Value("--site", "URL", "the WordPress site's base address (default: the settings' site, or the shop)",
             [&options](const std::string& value) -> std::optional<std::string> {
               options.site = value;
               return std::nullopt;
             })
      .Check([&options]() -> std::optional<std::string> {
        // Looks at the loader in these options, not at the one in the settings file, so --site
        // without --loader is refused. Testing for an empty loader first keeps the dereferences
        // valid.
        if (options.site && (!options.loader || *options.loader == ContentLoader::Shop ||
                             *options.loader == ContentLoader::WooCommerceStore))
          return "--site goes with a WordPress --loader.";
        return std::nullopt;
      });
}

}  // namespace Pelmora::Runner
