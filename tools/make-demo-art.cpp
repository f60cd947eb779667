// Paints the demo shop's pictures: one abstract work per picture of the catalogue, in vivid
// colours so that it stands out on a light wall, in the proportions of the size it shows,
// written as JPEG into the catalogue's picture folder.
//
//   make-demo-art [CATALOGUE]     (default: the bundled catalogue)
//
// The output depends on nothing but this file, so running it again gives the same pictures.

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demoshop/Catalogue.h"

namespace {

struct Rgb {
  float r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 255, not 0 to 1: 0x1E4FD8 becomes 30, 79, 216. Paint
// rounds the same scale straight to bytes.
constexpr Rgb Hex(unsigned value) {
  return {static_cast<float>((value >> 16) & 0xFF), static_cast<float>((value >> 8) & 0xFF),
          static_cast<float>(value & 0xFF)};
}

Rgb Mix(Rgb a, Rgb b, float t) {
  // Callers rely on the clamp: PolderLight passes a negative t for points above a field and gets
  // plain a.
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rises from 0 at edge0 to 1 at edge1 with level ends; 1 - Smooth gives the falling edge. The
// edges must differ, as their distance is the divisor.
float Smooth(float edge0, float edge1, float x) {
  float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

constexpr float kPi = 3.14159265f;

// A painter gets a point of the canvas, x across and y down, both from 0 to 1, and the
// canvas's width divided by its height, so that circles stay round.
using Painter = Rgb (*)(float x, float y, float aspect);

Rgb SummerOnTheDyke(float x, float y, float aspect) {
  const Rgb cobalt = Hex(0x1E4FD8), turquoise = Hex(0x3EC6E0), magenta = Hex(0xE71D73);
  const Rgb green = Hex(0x2BA84A), yellow = Hex(0xF6E93B), orange = Hex(0xFF9F1C), gold = Hex(0xFFD23F);
  if (y < 0.55f) {
    Rgb sky = Mix(cobalt, turquoise, y / 0.55f);
    // x is scaled by the aspect so that distances are measured in canvas heights on both axes.
    float d = std::hypot((x - 0.62f) * aspect, y - 0.30f);
    if (d < 0.11f) return gold;
    if (d < 0.16f) return orange;
    return Mix(sky, orange, 0.25f * (1 - Smooth(0.16f, 0.30f, d)));
  }
  if (y < 0.60f) return magenta;
  if (y < 0.82f) return std::fmod((x * aspect + y * 0.6f) * 9.0f, 1.0f) < 0.5f ? green : yellow;
  float wave = std::sin(x * aspect * 18.0f) * 0.006f;
  return std::fmod((y + wave) * 40.0f, 1.0f) < 0.55f ? cobalt : turquoise;
}

Rgb PolderLight(float x, float y, float) {
  const Rgb ground = Hex(0xB3122E);
  struct Field {
    float top, bottom;
    Rgb colour;
  };
  const Field fields[] = {{0.08f, 0.36f, Hex(0xFFE03A)}, {0.40f, 0.62f, Hex(0xFF7A1A)}, {0.66f, 0.92f, Hex(0x14A3A0)}};
  Rgb colour = ground;
  for (const auto& f : fields) {
    // Soft edges, a little wider at the sides, so the fields seem to float.
    float inside = Smooth(0.06f, 0.10f, x) * (1 - Smooth(0.90f, 0.94f, x)) * Smooth(f.top - 0.02f, f.top + 0.02f, y) *
                   (1 - Smooth(f.bottom - 0.02f, f.bottom + 0.02f, y));
    // Where inside is 0 the colour stays as it was; within a field, its own colour takes on up to
    // 12% of the ground towards the lower edge.
    colour = Mix(colour, Mix(f.colour, ground, 0.12f * (y - f.top) / (f.bottom - f.top)), inside);
  }
  return colour;
}

Rgb Tides(float x, float y, float aspect) {
  const Rgb navy = Hex(0x0B1F4D), cyan = Hex(0x19C3E6), pale = Hex(0xEAF6FF), teal = Hex(0x0E7C9E);
  const Rgb coral = Hex(0xFF6B5B);
  float mx = (x - 0.70f) * aspect, my = y - 0.18f;
  // Keeps only the half of the disc left of its centre; the right half falls through to the rings
  // or the background.
  if (std::hypot(mx, my) < 0.12f && mx < 0.0f) return coral;
  float d = std::hypot((x - 0.38f) * aspect, y - 0.64f);
  if (d > 0.62f) return navy;
  const Rgb rings[] = {cyan, navy, pale, teal, navy};
  // Rings are 1/16 of the height wide. The cut at 0.62 keeps the product below 10, so the five
  // colours go round at most twice: d = 0.3 gives 4.8, index 4, navy.
  return rings[static_cast<int>(d * 16.0f) % 5];
}

Rgb RedThreadCanvas(float x, float y) {
  const Rgb palette[] = {Hex(0xFFC914), Hex(0x2364AA), Hex(0x3DDC97), Hex(0xFFF4E0), Hex(0x1B1B1E), Hex(0x2364AA)};
  const Rgb gutter = Hex(0xFFF4E0), red = Hex(0xE4202C), dark = Hex(0x7A0E14);
  // The two sines add up to at most 0.36, so the thread stays between 0.14 and 0.86 of the height.
  float curve = 0.5f + 0.28f * std::sin(2 * kPi * 1.3f * x + 0.6f) + 0.08f * std::sin(2 * kPi * 3.1f * x);
  float distance = std::fabs(y - curve);
  if (distance < 0.022f) return red;
  if (distance < 0.028f) return dark;
  const int cells = 6;
  float cx = x * cells, cy = y * cells;
  float fx = cx - std::floor(cx), fy = cy - std::floor(cy);
  // The gutter takes the first 6% of a tile's left and top sides, so neighbours share one line
  // between them.
  if (fx < 0.06f || fy < 0.06f) return gutter;
  unsigned i = static_cast<unsigned>(cx), j = static_cast<unsigned>(cy);
  // A fixed mix of column and row scatters the colours without random numbers: column 2, row 1
  // gives 14 + 13 + 6 = 33, index 3, which is the gutter's own colour, so that tile melts into the
  // lines.
  return palette[(i * 7 + j * 13 + i * j * 3) % 6];
}

Rgb RedThread(float x, float y, float) { return RedThreadCanvas(x, y); }

// The same work as it is delivered in its largest size: in a black frame with a mount.
Rgb RedThreadFramed(float x, float y, float) {
  const float frame = 0.045f, mount = 0.13f;
  if (x < frame || x > 1 - frame || y < frame || y > 1 - frame) return Hex(0x141414);
  if (x < mount || x > 1 - mount || y < mount || y > 1 - mount) return Hex(0xF7F5F0);
  // Stretches the opening from 0.13 to 0.87 back to 0 to 1, so the whole work shows in the mount
  // rather than a cropped one.
  return RedThreadCanvas((x - mount) / (1 - 2 * mount), (y - mount) / (1 - 2 * mount));
}

Rgb NorthernSun(float x, float y, float aspect) {
  const Rgb purple = Hex(0x5B1A6E), orange = Hex(0xFF6F3C), pale = Hex(0xFFF1B8);
  const Rgb bands[] = {Hex(0xC81D4B), Hex(0xFF8C32), Hex(0xFFC93C), Hex(0xFF8C32)};
  float sun = std::hypot((x - 0.62f) * aspect, y - 0.55f);
  if (y < 0.55f) {
    // The sun's centre lies on the horizon at 0.55, and only this upper branch paints it, so a
    // half disc shows.
    if (sun < 0.30f) return pale;
    return Mix(purple, orange, y / 0.55f);
  }
  float wave = y - 0.55f + 0.035f * std::sin(x * aspect * 5.0f) + 0.015f * std::sin(x * aspect * 13.0f);
  // Just below the horizon the sines can pull wave down to about -0.05, which would give index -1;
  // the floor at 0 keeps it in the table.
  return bands[static_cast<int>(std::max(wave, 0.0f) * 24.0f) % 4];
}

Rgb Facade(float x, float y, bool windows) {
  const Rgb colours[] = {Hex(0xFF8FB1), Hex(0x12B5A5), Hex(0xF2B134), Hex(0x2E4057), Hex(0xFF5D8F)};
  const float edges[] = {0.0f, 0.17f, 0.38f, 0.55f, 0.79f, 1.0f};
  // Stopping at 4 keeps house + 1 within edges and puts x = 1 in the last house.
  int house = 0;
  while (house < 4 && x >= edges[house + 1]) ++house;
  float left = edges[house], right = edges[house + 1];
  // Gives the five houses tops of 0.08, 0.23, 0.18, 0.13 and 0.08, all above the waterline at
  // 0.45, so the window rows below divide by a positive height.
  float top = 0.08f + 0.05f * static_cast<float>((house * 3) % 4);
  if (y < top) return Mix(Hex(0x2B2D6E), Hex(0xFF8A65), y / 0.45f);  // the sky before sunrise
  if (!windows) return colours[house];
  float u = std::fmod((x - left) / (right - left) * 3.0f, 1.0f), v = std::fmod((y - top) / (0.45f - top) * 5.0f, 1.0f);
  bool window = u > 0.3f && u < 0.7f && v > 0.35f && v < 0.8f;
  return window ? Hex(0xFFF7E6) : colours[house];
}

Rgb CanalStillness(float x, float y, float) {
  if (y < 0.45f) return Facade(x, y, true);
  // The reflection: the facades upside down and shortened, broken into ripples by the water.
  float depth = y - 0.45f;
  // A depth of 0.1 looks up the facade at 0.37; the bottom of the canvas reaches 0.01, close to
  // the top of the sky.
  Rgb reflection = Facade(x, std::max(0.45f - depth * 0.8f, 0.0f), false);
  const Rgb water = Mix(Hex(0x0F7173), Hex(0x083D46), depth / 0.55f);
  // Adding 10 keeps the sum positive, as fmod keeps the sign of its first argument and a negative
  // result would always count as a ripple.
  bool ripple = std::fmod(depth * 60.0f + 0.6f * std::sin(x * 25.0f + depth * 40.0f) + 10.0f, 1.0f) < 0.5f;
  // Deeper ripples show more water, from a quarter at the waterline to 80% at the bottom.
  return ripple ? Mix(reflection, water, 0.25f + depth) : Mix(water, reflection, 0.2f);
}

const std::map<std::string, Painter>& Painters() {
  static const std::map<std::string, Painter> painters = {
      {"zomer-aan-de-dijk.jpg", SummerOnTheDyke},
      {"polderlicht.jpg", PolderLight},
      {"getijden.jpg", Tides},
      {"de-rode-draad.jpg", RedThread},
      {"de-rode-draad-ingelijst.jpg", RedThreadFramed},
      {"noorderzon.jpg", NorthernSun},
      {"kanaalstilte.jpg", CanalStillness},
  };
  return painters;
}

// Four samples a pixel keep the edges of stripes and circles smooth.
std::vector<unsigned char> Paint(Painter painter, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float offsets[] = {0.25f, 0.75f};
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      Rgb sum{0, 0, 0};
      for (float oy : offsets)
        for (float ox : offsets) {
          Rgb c = painter((static_cast<float>(px) + ox) / static_cast<float>(width),
                          (static_cast<float>(py) + oy) / static_cast<float>(height), aspect);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      auto* out = &pixels[(static_cast<std::size_t>(py) * width + px) * 3];
      out[0] = static_cast<unsigned char>(std::lround(sum.r / 4));
      out[1] = static_cast<unsigned char>(std::lround(sum.g / 4));
      out[2] = static_cast<unsigned char>(std::lround(sum.b / 4));
    }
  }
  return pixels;
}

bool WriteJpeg(const std::filesystem::path& file, const std::vector<unsigned char>& pixels, int width, int height,
               unsigned long& size) {
  tjhandle handle = tjInitCompress();
  if (!handle) return false;
  unsigned char* jpeg = nullptr;
  size = 0;
  // A pitch of 0 means rows without padding, as Paint lays them out. The library allocates the
  // buffer and sets size, hence tjFree below on success and failure alike.
  bool ok = tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 88,
                        TJFLAG_ACCURATEDCT) == 0;
  if (ok) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
    ok = static_cast<bool>(out);
  }
  tjFree(jpeg);
  tjDestroy(handle);
  return ok;
}

struct Job {
  std::string picture;
  std::string width, height;  // centimetres
};

}  // namespace

int main(int argc, char** argv) {
  using namespace Pelmora::Demo;
  // A leading dash is taken for an option, so --help prints the usage instead of being opened as a
  // file.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: make-demo-art [CATALOGUE]\n");
    return 2;
  }
  auto loaded = LoadDemoShopCatalogue(argc == 2 ? std::filesystem::path(argv[1]) : DefaultDemoShopCatalogue());
  if (!loaded.catalogue) {
    std::fprintf(stderr, "make-demo-art: %s\n", loaded.error.c_str());
    return 1;
  }
  const auto& catalogue = *loaded.catalogue;

  // A main picture shows the default size; a variation's own picture shows its size.
  std::vector<Job> jobs;
  for (const auto& artwork : catalogue.artworks) {
    jobs.push_back({artwork.picture, artwork.sizes.front().width, artwork.sizes.front().height});
    for (const auto& size : artwork.sizes)
      if (size.picture) jobs.push_back({*size.picture, size.width, size.height});
  }

  std::filesystem::create_directories(catalogue.pictureFolder);
  unsigned long total = 0;
  for (const auto& job : jobs) {
    auto painter = Painters().find(job.picture);
    if (painter == Painters().end()) {
      std::fprintf(stderr, "make-demo-art: no painting for %s\n", job.picture.c_str());
      return 1;
    }
    // The long side is 1000 pixels; the short side keeps the size's proportions.
    double w = std::stod(job.width), h = std::stod(job.height);
    // A size of 60 by 80 gives 750 x 1000 and a square one 1000 x 1000.
    int width = w >= h ? 1000 : static_cast<int>(std::lround(1000 * w / h));
    int height = h >= w ? 1000 : static_cast<int>(std::lround(1000 * h / w));
    unsigned long size = 0;
    auto file = catalogue.pictureFolder / job.picture;
    if (!WriteJpeg(file, Paint(painter->second, width, height), width, height, size)) {
      std::fprintf(stderr, "make-demo-art: cannot write %s\n", file.string().c_str());
      return 1;
    }
    total += size;
    std::printf("%s  %dx%d  %lu bytes\n", file.string().c_str(), width, height, size);
  }
  std::printf("%zu pictures, %lu bytes\n", jobs.size(), total);
  return 0;
}
