// The demo shop answers whoever reaches its port: whatever the path, the query numbers and the
// authorization header (and its Base64) say, a request ends in an answer, and the REST API
// answers nothing without the account.
//
// Input: the request target (path and query) on the first line, the Authorization header on
// the second (none when absent; "{account}" stands for the shop's own account, so that the
// corpus holds no account but the fuzzer still reaches what lies behind it).
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "demoshop/Catalogue.h"
#include "demoshop/Routes.h"
#include "platform/text/TextFormat.h"

using namespace Pelmora;
using namespace Pelmora::Demo;

namespace {

struct Shop {
  Shop() {
    auto loaded = LoadDemoShopCatalogue(DefaultDemoShopCatalogue());
    FUZZ_CHECK(loaded.catalogue);
    account = loaded.catalogue->account;
    // Small stand-ins for the picture files: what is fuzzed is the request, not the bytes served.
    ShopPictures pictures;
    long id = 4001;
    for (const auto& name : loaded.catalogue->Pictures()) pictures[name] = ShopPicture{"picture", "image/jpeg", id++};
    routes = std::make_unique<ShopRoutes>(*loaded.catalogue, account, std::move(pictures), "http://127.0.0.1:8080");
  }
  DemoShopAccount account;
  std::unique_ptr<ShopRoutes> routes;
};

std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Lives as long as the process, never destroyed: the fuzzer may end it from any thread.
  static const Shop& shop = *new Shop;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view target = NextLine(input);
  const bool hasHeader = !input.empty();
  const std::string_view header = NextLine(input);

  ShopRequest request;
  request.method = "GET";
  const std::size_t question = target.find('?');
  request.path = Platform::PercentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
      const std::size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      const std::size_t equals = pair.find('=');
      request.params.emplace(
          Platform::PercentDecode(pair.substr(0, equals), true),
          equals == std::string_view::npos ? "" : Platform::PercentDecode(pair.substr(equals + 1), true));
    }
  }
  const bool withAccount = header == "{account}";
  if (withAccount)
    request.headers.emplace("authorization",
                            "Basic " + Platform::Base64Encode(shop.account.user + ":" + shop.account.password));
  else if (hasHeader)
    request.headers.emplace("authorization", std::string(header));

  const ShopAnswer answer = shop.routes->Answer(request);
  FUZZ_CHECK(answer.status >= 200 && answer.status < 600);
  FUZZ_CHECK(!answer.contentType.empty());
  if (request.path.starts_with("/wp-json/") && !withAccount) FUZZ_CHECK(answer.status != 200);
  return 0;
}
