// The floor of `pelmora open` as a process of its own: what the road cannot do with less. The
// same three requests on one bare libcurl handle (the product, its variations, the picture),
// each revalidated with what an earlier run kept and answered from that when the shop says "not
// modified" or cannot be reached, then one TurboJPEG decode of the picture at the size it is
// shown. Links libcurl and TurboJPEG alone.
//
//   pelmora_road_floor SHOP PRODUCT-ID PICTURE KEPT-FOLDER
//
// The account comes from PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD, as the app's does. Exits 0
// when every answer and the picture were had.
#include <curl/curl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The longest side the app decodes to.
constexpr int kMaxSide = 4096;

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::size_t Header(char* data, std::size_t size, std::size_t count, void* user) {
  const std::string line(data, size * count);
  if (line.size() > 5 && (line.compare(0, 5, "ETag:") == 0 || line.compare(0, 5, "etag:") == 0)) {
    auto& tag = *static_cast<std::string*>(user);
    tag = line.substr(5);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of("\r\n ") + 1);
  }
  return size * count;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The answer at url: fresh (and kept), or the kept one when the shop says it is current or
// cannot be reached.
std::optional<std::string> Fetch(CURL* curl, const std::string& url, const std::filesystem::path& kept) {
  std::string body, tag;
  const auto keptTag = ReadFile(kept.string() + ".etag");
  curl_slist* headers = nullptr;
  if (keptTag) headers = curl_slist_append(headers, ("If-None-Match: " + *keptTag).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &tag);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode result = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  if (result == CURLE_OK && code == 200) {
    WriteFile(kept, body);
    if (!tag.empty()) WriteFile(kept.string() + ".etag", tag);
    return body;
  }
  if ((result == CURLE_OK && code == 304) || result == CURLE_COULDNT_CONNECT) return ReadFile(kept);
  return std::nullopt;
}

bool Decode(const std::string& body) {
  tjhandle handle = tjInitDecompress();
  const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  bool ok = tjDecompressHeader3(handle, bytes, body.size(), &width, &height, &subsampling, &colorspace) == 0;
  tjscalingfactor scale{1, 1};
  while (ok && std::max(TJSCALED(width, scale), TJSCALED(height, scale)) > kMaxSide) scale.denom *= 2;
  const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
  // Not zero-filled, as the app's textures are not.
  std::unique_ptr<unsigned char[]> rgba(new unsigned char[std::size_t(w) * h * 4]);
  ok = ok && tjDecompress2(handle, bytes, body.size(), rgba.get(), w, 0, h, TJPF_RGBA, 0) == 0;
  tjDestroy(handle);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string shop = argv[1], id = argv[2], picture = argv[3];
  const std::filesystem::path kept = argv[4];
  std::filesystem::create_directories(kept);
  const char* user = std::getenv("PELMORA_SHOP_USER");
  const char* password = std::getenv("PELMORA_SHOP_PASSWORD");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  curl_easy_setopt(curl, CURLOPT_USERNAME, user ? user : "");
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password ? password : "");
  bool ok = true;
  std::optional<std::string> body;
  const std::string api = shop + "/wp-json/wc/v3/products/" + id;
  const std::pair<std::string, const char*> answers[] = {
      {api, "product"}, {api + "/variations?per_page=100", "variations"}, {shop + "/images/" + picture, "picture"}};
  for (const auto& [url, name] : answers) {
    body = Fetch(curl, url, kept / name);
    ok = ok && body && !body->empty();
  }
  curl_easy_cleanup(curl);
  ok = ok && Decode(*body);
  curl_global_cleanup();
  return ok ? 0 : 1;
}
