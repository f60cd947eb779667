#include <benchmark/benchmark.h>

// Nagle's algorithm holds back a small answer on a reused connection for 44 ms.
#ifndef CPPHTTPLIB_TCP_NODELAY
#define CPPHTTPLIB_TCP_NODELAY true
#endif
#include <httplib.h>

#include "demoshop/DemoShop.h"

namespace Pelmora::Demo {
namespace {

// What the app pays per request to the demo shop once its connection is open: a product and a
// page of ten variations, each a small answer written in more than one piece.
void BM_DemoShopAnswerOnAReusedConnection(benchmark::State& state, const char* path) {
  DemoShop shop;
  if (!shop.Start()) {
    state.SkipWithError(shop.Error().c_str());
    return;
  }
  httplib::Client client("127.0.0.1", shop.Port());
  client.set_tcp_nodelay(true);
  client.set_keep_alive(true);
  client.set_basic_auth(shop.Account().user.c_str(), shop.Account().password.c_str());
  for (auto _ : state) {
    auto res = client.Get(path);
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(res->body.data());
  }
  client.stop();
}
BENCHMARK_CAPTURE(BM_DemoShopAnswerOnAReusedConnection, product, "/wp-json/wc/v3/products/1201")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoShopAnswerOnAReusedConnection, variations, "/wp-json/wc/v3/products/1203/variations")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Pelmora::Demo
