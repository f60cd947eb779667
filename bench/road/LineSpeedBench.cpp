// The artwork's picture at line speed: a loopback server sends the 24-megapixel JPEG at a set
// rate (5, 20 and 100 Mbit/s) to the network layer as the app runs it (the parser sandbox, a
// request that allows a preview), and the main thread's frame loop stamps what reaches it:
//   - the full texture after the last byte was sent, over the whole-file decode of the same
//     picture in the sandbox (how much of the decode is left once the line is done);
//   - the first picture (the preview, or the texture when there is none) after the first byte.
// `--whole` decodes only once the body is whole, as the network layer did before it decoded
// while the bytes arrive. Prints one line a figure, "NAME VALUE UNIT", and writes the same as
// JSON to --out FILE.
#include <cstdlib>
#include <iostream>
#include <thread>

#include "bench/road/RoadSupport.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/sandbox/ParserSandbox.h"
#include "platform/scene/Engine.h"
#include "tests/support/Loopback.h"

namespace Pelmora::Bench {
namespace {

using Platform::Desktop::CurlHttpClient;
using Platform::Desktop::CurlHttpOptions;
using Platform::Desktop::ParserSandbox;

constexpr std::size_t kChunk = 16u << 10;

std::int64_t Now() { return Clock::now().time_since_epoch().count(); }
double MsBetween(std::int64_t from, std::int64_t to) { return Ms(Clock::duration(to - from)); }

// Serves the picture at `bitsPerSecond`, a chunk at a time when the line would have carried it,
// and stamps its first and last byte.
class PacedServer {
 public:
  explicit PacedServer(std::shared_ptr<const std::string> body) : body_(std::move(body)) {
    server_.server.Get("/picture.jpg", [this](const httplib::Request&, httplib::Response& res) {
      const auto start = Clock::now();
      const double rate = bitsPerSecond.load();
      res.set_content_provider(
          body_->size(), "image/jpeg",
          [this, start, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t n = std::min(kChunk, length);
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>((offset + n) * 8.0 / rate)));
            if (offset == 0) firstByte = Now();
            const bool sent = sink.write(body_->data() + offset, n);
            if (offset + n == body_->size()) lastByte = Now();
            return sent;
          });
    });
    server_.Start();
  }
  std::string Url() const { return server_.Url("/picture.jpg"); }

  std::atomic<double> bitsPerSecond{20e6};
  std::atomic<std::int64_t> firstByte{0}, lastByte{0};

 private:
  std::shared_ptr<const std::string> body_;
  Testing::LoopbackServer server_;
};

struct Run {
  double tailMs = 0;   // last byte to full texture
  double firstMs = 0;  // first byte to first picture
  bool preview = false;
};

std::optional<Run> Fetch(Platform::Engine& engine, CurlHttpClient& client, PacedServer& server) {
  Platform::HttpRequestData request{server.Url(), {{"Accept", "image/*"}}, Platform::HttpRequestKind::Texture, true};
  std::int64_t first = 0, full = 0;
  bool preview = false, failed = false;
  auto transfer = client.Start(request, [&](Platform::HttpResponse response) {
    if (response.Failed()) {
      failed = true;
      std::cerr << "pelmora_line_speed: " << response.error << "\n";
      return;
    }
    if (!first) first = Now();
    if (response.preview)
      preview = true;
    else
      full = Now();
  });
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  // The frame loop as `pelmora open` runs it: a frame, then up to a millisecond's wait for
  // finished work, going on the moment it comes.
  while (!full && !failed && Clock::now() < deadline) {
    engine.Step();
    engine.Queue().WaitFor(std::chrono::milliseconds(1));
  }
  if (!full) return std::nullopt;
  return Run{MsBetween(server.lastByte, full), MsBetween(server.firstByte, first), preview};
}

int Main(int argc, char** argv) {
  std::string out;
  bool whole = false, quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (arg == "--whole")
      whole = true;
    else if (arg == "--quick")
      quick = true;
    else {
      std::cerr << "usage: pelmora_line_speed [--out FILE] [--whole] [--quick]\n";
      return 2;
    }
  }
  const auto helper = Platform::Desktop::FindBesideModules(ParserSandbox::kHelperName);
  if (!helper) {
    std::cerr << "pelmora_line_speed: no " << ParserSandbox::kHelperName << " beside the modules\n";
    return 1;
  }
  ParserSandbox::Options sandboxOptions;
  sandboxOptions.helper = *helper;
  auto sandbox = std::make_shared<ParserSandbox>(sandboxOptions);
  ParserSandbox::Install(sandbox);

  std::cerr << "Making the 24 MP JPEG...\n";
  const auto jpeg = CameraJpeg(k24MP);
  auto body = std::make_shared<const std::string>(jpeg.begin(), jpeg.end());
  Figures figures;
  double load[1] = {0};
  getloadavg(load, 1);
  const nlohmann::json under{{"load", load[0]}, {"picture_MiB", body->size() / double(1 << 20)}};

  // The whole-file decode in the sandbox, as the network layer makes a body that came whole.
  std::vector<double> decodes;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    if (!Platform::Desktop::DecodeTexture(jpeg)) {
      std::cerr << "pelmora_line_speed: the picture does not decode\n";
      return 1;
    }
    decodes.push_back(Ms(Clock::now() - start));
  }
  const double decodeMs = Median(decodes);
  figures.Add("line_whole_decode_24MP", decodeMs, "ms", under);

  PacedServer server(body);
  Platform::Engine engine;
  CurlHttpOptions options;
  if (whole) options.decodeTextureStream = nullptr;
  auto client = std::make_shared<CurlHttpClient>(engine.Queue(), options);
  const std::string side = whole ? "_whole" : "";
  for (const auto& [megabits, runs] : {std::pair{5, 2}, {20, 5}, {100, 7}}) {
    server.bitsPerSecond = megabits * 1e6;
    std::vector<double> tails, firsts;
    int previews = 0;
    for (int run = 0; run < (quick ? 1 : runs); ++run) {
      const auto got = Fetch(engine, *client, server);
      if (!got) {
        std::cerr << "pelmora_line_speed: the picture did not arrive at " << megabits << " Mbit/s\n";
        return 1;
      }
      tails.push_back(got->tailMs);
      firsts.push_back(got->firstMs);
      previews += got->preview;
    }
    const std::string rate = std::to_string(megabits) + "Mbit" + side;
    nlohmann::json more = under;
    more["runs"] = tails.size();
    more["previews"] = previews;
    more["min"] = *std::min_element(tails.begin(), tails.end());
    more["max"] = *std::max_element(tails.begin(), tails.end());
    figures.Add("line_last_byte_to_texture_" + rate, Median(tails), "ms", more);
    std::vector<double> ratios;
    for (const double tail : tails) ratios.push_back(tail / decodeMs);
    figures.Add("line_last_byte_to_texture_over_decode_" + rate, Median(ratios), "x", more);
    figures.Add("line_first_byte_to_first_picture_" + rate, Median(firsts), "ms", more);
  }
  client.reset();
  ParserSandbox::Install(nullptr);
  figures.Write(out);
  return 0;
}

}  // namespace
}  // namespace Pelmora::Bench

int main(int argc, char** argv) { return Pelmora::Bench::Main(argc, argv); }
