#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/LinkQuery.h"

namespace {

// A link of about 65,000 bytes that is nearly all distinct names, as a hostile page might send.
void BM_LinkWithThousandsOfNames(benchmark::State& state) {
  std::string link = "x:?0";
  for (int i = 1; link.size() < 65000; ++i) link += "&" + std::to_string(i);
  for (auto _ : state) benchmark::DoNotOptimize(Pelmora::Platform::ParseLinkQuery(link));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * link.size()));
}
BENCHMARK(BM_LinkWithThousandsOfNames)->Unit(benchmark::kMillisecond);

void BM_ContentLink(benchmark::State& state) {
  const std::string link = "https://ar.shop.example/?id=1201&amp;variationID=5003&amp;height=100&amp;width=70";
  for (auto _ : state) benchmark::DoNotOptimize(Pelmora::Platform::ParseLinkQuery(link));
}
BENCHMARK(BM_ContentLink);

}  // namespace
