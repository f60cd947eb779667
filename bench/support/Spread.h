#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A figure as scripts/bench reads it: the median of the runs, with their spread beside it, so a
// reader sees how far one run can be from another on the machine it was measured on.
namespace Pelmora::Bench {

struct Spread {
  double median = 0, p10 = 0, p90 = 0, min = 0, max = 0;
  std::size_t runs = 0;
};

inline double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  // Linear between the two nearest runs, so the 10th percentile of few runs is not the minimum.
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(at);
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

inline Spread SpreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.median = Quantile(values, 0.5);
  s.p10 = Quantile(values, 0.1);
  s.p90 = Quantile(values, 0.9);
  s.min = values.front();
  s.max = values.back();
  s.runs = values.size();
  return s;
}

class FigureList {
 public:
  void Add(const std::string& name, const Spread& s, const std::string& unit) {
    std::printf("%s %.4g %s (p10-p90 %.4g-%.4g, %zu runs)\n", name.c_str(), s.median, unit.c_str(), s.p10, s.p90,
                s.runs);
    std::fflush(stdout);
    figures_.push_back({{"name", name},
                        {"value", s.median},
                        {"unit", unit},
                        {"p10", s.p10},
                        {"p90", s.p90},
                        {"min", s.min},
                        {"max", s.max},
                        {"runs", s.runs}});
  }
  bool Write(const std::string& file) const {
    if (file.empty()) return true;
    std::ofstream out(file);
    out << nlohmann::json{{"figures", figures_}}.dump(2) << "\n";
    return static_cast<bool>(out);
  }

 private:
  nlohmann::json figures_ = nlohmann::json::array();
};

}  // namespace Pelmora::Bench
