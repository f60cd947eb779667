/*
 * Copies a template tile under its own object and tints each copy that has an image, from three
 * random numbers read as hue, saturation and value.
 */
#include "ui/PopulateGrid.h"

#include <cmath>
#include <random>

namespace Pelmora {

Platform::Color ColorFromHsv(float hue, float saturation, float value) {
  // Only the fraction of the hue counts, so 1 gives the same red as 0. At full saturation and
  // value, hue 0.5 gives h = 3, sector 3 and f = 0, hence {0, 1, 1}, cyan.
  const float h = (hue - std::floor(hue)) * 6.0f;
  const int sector = static_cast<int>(h) % 6;
  const float f = h - std::floor(h);
  const float p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
  switch (sector) {
    case 0:
      return {value, t, p, 1};
    case 1:
      return {q, value, p, 1};
    case 2:
      return {p, value, t, 1};
    case 3:
      return {p, q, value, 1};
    case 4:
      return {t, p, value, 1};
    default:
      return {value, p, q, 1};
  }
}

void PopulateGrid::Populate() {
  const Platform::Object* tile = prefab.get();
  if (!tile) return;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::int32_t i = 0; i < numberToCreate; ++i) {
    Platform::Object& copy = Platform::Instantiate(*tile, GetObject());
    if (auto* image = copy.GetComponent<Platform::Image>()) {
      const float h = unit(random), s = unit(random), v = unit(random);
      image->color = ColorFromHsv(h, s, v);
    }
  }
}

}  // namespace Pelmora
