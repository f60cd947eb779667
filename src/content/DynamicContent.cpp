#include "content/DynamicContent.h"

#include "content/ContentDisplay.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/services/ModelImporter.h"
#include "platform/text/Printable.h"
#include "platform/text/TextFormat.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

using Platform::Log;

namespace {

// The visitor's sentence for a picture that did not come, by its kind; the raw reason is logged.
std::string PictureErrorKey(const Platform::HttpResponse& response) {
  if (response.httpError)
    return response.responseCode == 404 ? Dict::Error::PICTURE_NOT_FOUND : Dict::Error::PICTURE_SHOP_ERROR;
  if (response.tooLarge) return Dict::Error::PICTURE_TOO_LARGE;
  if (response.unreadable || !response.networkError) return Dict::Error::PICTURE_NOT_A_PICTURE;
  return Dict::Error::PICTURE_NO_CONNECTION;
}

bool IsEmpty(const OptionalText& text) { return !text || text->empty(); }

// The error a WordPress or WooCommerce REST answer names in its body.
struct RestError {
  std::string code;
  std::string message;
  template <class F>
  void MapJson(F& f) {
    f.Field("code", code);
    f.Field("message", message);
  }
};

// The transfer's error, with the shop's own `code: message` when its refusal names one: that
// says which setting is wrong ("Consumer secret is invalid.") where the status alone does not.
std::string RefusalText(const Platform::HttpResponse& response) {
  if (!response.httpError) return response.error;
  const auto body = Platform::FromJson<RestError>(response.text);
  if (!body || body->code.empty()) return response.error;
  constexpr std::size_t kLongest = 300;  // the body is the server's: it gets no more of the log than this
  std::string named = body->code + (body->message.empty() ? "" : ": " + body->message);
  if (named.size() > kLongest) named = named.substr(0, kLongest) + "...";
  return response.error + " (" + Platform::Printable(named) + ")";
}
}  // namespace

void DynamicContent::OnCreate() {
  // Depth-first, the root itself first.
  dynamicCanvas = GetObject().FindInTree(ContentDisplayNames::kImageCanvas);
  body = GetObject().FindChild(ContentDisplayNames::kBody);
}

void DynamicContent::ShowContent(bool show) {
  if (body) body->SetActive(show);
}

Platform::HttpClient* DynamicContent::Http() const {
  return HasEngine() ? GetEngine().GetServices().http.get() : nullptr;
}

void DynamicContent::Reset() {
  loaded = false;
  texture.reset();
  content.reset();
  errorRaised_ = false;
  mediaFailed_ = false;
  pictureRatio_ = 0;
  pictureSize_ = {};
  fullPicture_.reset();  // an earlier picture's texture still on its way is not wanted any more
  model_ = nullptr;      // an earlier model's import is not this load's
  mediaMissing_ = false;
}

void DynamicContent::LoadDynamicContent(const OptionalText& id, const OptionalText& variationID,
                                        Platform::Vector3 dimensions) {
  if (loaded && content && content->id == id && variationID == content->variationID) {
    Loaded(content);
    return;
  }
  Reset();
  Log::Info("Loading dynamic content (id " + id.value_or("") + ", variation " + variationID.value_or("") + ", height " +
            Platform::FormatFloat(dimensions.y) + ", width " + Platform::FormatFloat(dimensions.x) + ")");
  OnStartLoading.Raise(id, variationID);
  StartTask(LoadDynamicContentTask(id, variationID, dimensions));
}

void DynamicContent::Loaded(const ContentPtr& loadedContent) {
  Log::Info("DynamicContent loaded.");
  OnLoad.Raise(loadedContent);
}

Platform::Task<> DynamicContent::LoadDynamicContentTask(OptionalText id, OptionalText variationID,
                                                        Platform::Vector3 dimensions) {
  const OptionalText json = co_await Request(urlTemplate.value_or(""), id, std::nullopt);
  if (!json) co_return;

  content = std::make_shared<Content>();
  content->id = id;
  content->variationID = variationID;
  content->dimensions = dimensions;
  ContentPtr record = content;  // the record this load works on, whatever happens to the field
  co_await ProcessResponseTask(*json, record);

  if (!IsEmpty(variationUrlTemplate) && !IsEmpty(variationID)) {
    Log::Info("Loading variation info: " + *variationID);
    const OptionalText variationJson = co_await Request(*variationUrlTemplate, id, variationID);
    if (variationJson) co_await ProcessVariationResponseTask(*variationJson, record);
  }

  if (IsEmpty(record->src)) {
    Log::Error("Response processing did not provide Content with a 'src' property.");
    // Without a picture the visitor would wait on the loader forever; tell them, unless an
    // error has already been shown for this load.
    if (!errorRaised_) OnError.Raise(Dict::Error::CONTENT_WITHOUT_IMAGE);
    co_return;
  }

  if (allowDimensionsOverride) {
    if (dimensions.x != 0) record->dimensions.x = dimensions.x;
    if (dimensions.y != 0) record->dimensions.y = dimensions.y;
    if (dimensions.z != 0) record->dimensions.z = dimensions.z;
  }

  co_await _loadContent(record);
  if (mediaFailed_) co_return;
  loaded = true;
  Loaded(record);
}

std::optional<std::string> DynamicContent::PathSegment(const OptionalText& id) {
  if (!id || id->empty() || *id == "." || *id == "..") return std::nullopt;
  return Platform::PercentEncode(*id);
}

Platform::Task<OptionalText> DynamicContent::Request(std::string addressTemplate, OptionalText first,
                                                     OptionalText second) {
  const auto firstSegment = PathSegment(first);
  const auto secondSegment = second ? PathSegment(second) : std::optional<std::string>(std::string());
  if (!firstSegment || !secondSegment) {
    ThrowError("An id that is empty, \".\" or \"..\" names no product or variation.", Dict::Error::INVALID_URL);
    co_return std::nullopt;
  }
  const std::string address = Platform::FormatComposite(addressTemplate, {*firstSegment, *secondSegment});
  Log::Info("HTTP Request: " + address);
  auto request = CreateRequest(address);
  if (!co_await SendRequest(request)) co_return std::nullopt;
  co_return request->Response().text;
}

std::shared_ptr<Platform::HttpRequest> DynamicContent::CreateRequest(const std::string& address) {
  auto request = Platform::HttpRequest::Get(address);
  if (!IsEmpty(authName)) request->SetRequestHeader("AUTHORIZATION", AuthorizationHeader(authName, authPass));
  beforeRequest(*request);
  return request;
}

Platform::Task<bool> DynamicContent::SendRequest(std::shared_ptr<Platform::HttpRequest> request) {
  Platform::HttpClient* http = Http();
  if (!http) {
    ThrowError("No network layer available.", Dict::Error::CONTENT_ERROR);
    co_return false;
  }
  co_await request->Send(*http);
  const auto& response = request->Response();
  if (response.Failed()) {
    ThrowError(RefusalText(response),
               response.responseCode == 404 ? Dict::Error::CONTENT_NOT_FOUND : Dict::Error::CONTENT_ERROR);
    co_return false;
  }
  co_return true;
}

Platform::Task<> DynamicContent::ProcessResponseTask(std::string responseJson, ContentPtr record) {
  ProcessResponse(responseJson, *record);
  co_await Platform::WaitSeconds{0};
}

Platform::Task<> DynamicContent::ProcessVariationResponseTask(std::string responseJson, ContentPtr record) {
  ProcessVariationResponse(responseJson, *record);
  co_await Platform::WaitSeconds{0};
}

void DynamicContent::ProcessVariationResponse(const std::string&, Content&) {}

void DynamicContent::beforeRequest(Platform::HttpRequest&) {}

std::string DynamicContent::AuthorizationHeader(const OptionalText& username, const OptionalText& password) {
  return "Basic " + Platform::Base64Encode(Platform::EncodeLatin1(username.value_or("") + ":" + password.value_or("")));
}

void DynamicContent::ThrowInvalidResponse() { ThrowError(Dict::Error::INVALID_SERVER_RESPONSE); }

void DynamicContent::ThrowError(const std::string& error, const OptionalText& publicError) {
  Log::Error(error);
  errorRaised_ = true;
  OnError.Raise(publicError ? *publicError : error);
}

Platform::Task<> DynamicContent::_loadContent(ContentPtr record) {
  Log::Info("Loading content: " + record->src.value_or(""));
  const std::string extension = record->GetExtension();
  if (extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "gif") {
    co_await LoadImageContent(record->src.value_or(""));
  } else if (extension == "obj" || extension == "fbx") {
    Load3DContent(record->src.value_or(""), extension);
  } else {
    ThrowError("Unknown extension '" + extension + "'.", Dict::Error::CONTENT_ERROR);
    mediaMissing_ = true;  // the load still ends as loaded, with nothing to show
  }
  if (mediaFailed_) co_return;

  ScaleToSize(record->dimensions);
  GetObject().SetRotation(Platform::Quaternion::Identity());
}

void DynamicContent::ScaleToSize(Platform::Vector3 size) {
  if (size.SqrMagnitude() < 1e-10f) return;
  Log::Info("Setting content scale to " + Platform::FormatVector(size));
  float width = size.x;
  // A size given by its height alone: the picture's proportions give the width, so the
  // display never shrinks to nothing.
  if (width == 0 && size.y > 0 && pictureRatio_ > 0) width = size.y / pictureRatio_;
  if (width > 0) GetObject().localScale = {width, width, width};
}

bool DynamicContent::ChooseSize(const std::string& variationID) {
  if (!loaded || !content || choosingSize_) return false;
  ContentPtr record = RecordForSize(variationID);
  if (!record) {
    Log::Warning("The shop sells no size of variation '" + variationID + "'.");
    return false;
  }
  Log::Info("Choosing size: variation " + variationID);
  choosingSize_ = true;
  StartTask(ChooseSizeTask(std::move(record)));
  return true;
}

Platform::Task<> DynamicContent::ChooseSizeTask(ContentPtr record) {
  // Only a picture of its own is fetched; the display's place is the visitor's and stays.
  if (contentType == ContentType::Image && !IsEmpty(record->src) && record->src != content->src) {
    const auto keptTexture = texture;
    const auto keptSize = pictureSize_;
    const float keptRatio = pictureRatio_;
    texture.reset();
    co_await LoadImageContent(*record->src);
    if (!texture) {
      // The error is shown; the size that was on the wall stays, whole.
      texture = keptTexture;
      pictureSize_ = keptSize;
      pictureRatio_ = keptRatio;
      mediaFailed_ = false;
      choosingSize_ = false;
      co_return;
    }
  }
  ScaleToSize(record->dimensions);
  content = record;
  choosingSize_ = false;
  OnSizeChosen.Raise(record);
}

Platform::Task<> DynamicContent::LoadImageContent(std::string url) {
  Log::Info("Loading image content: " + url);
  contentType = ContentType::Image;
  co_await DownloadWWWTexture(url);
  if (!texture) {
    mediaFailed_ = true;
    co_return;
  }
  // A preview's own size is rounded: the proportions are the texture's that follows it.
  const auto [width, height] = pictureSize_;
  if (width <= 0 || height <= 0) co_return;
  const float ratio = static_cast<float>(height) / static_cast<float>(width);
  pictureRatio_ = ratio;
  if (Platform::Object* canvas = dynamicCanvas.get()) {
    if (auto* renderer = canvas->GetComponent<Platform::MeshRenderer>()) renderer->material.mainTexture = texture;
    Log::Info("Setting DynamicCanvas scale to (1, " + Platform::FormatFloat(ratio) + ", 1)");
    canvas->localScale = {1, ratio, 1};
  }
}

Platform::Task<> DynamicContent::DownloadWWWTexture(std::string url) {
  auto request = Platform::HttpRequest::GetTexture(url);
  request->SetRequestHeader("Accept", "image/*");
  request->AllowPreview();
  Log::Info("Downloading texture: " + url);
  Platform::HttpClient* http = Http();
  if (!http) {
    ThrowError("No network layer available.");
    co_return;
  }
  co_await request->Send(*http);
  const auto& response = request->Response();
  if (response.Failed() || !response.texture) {
    ThrowError(response.error.empty() ? "The picture could not be read." : response.error, PictureErrorKey(response));
    co_return;
  }
  Log::Info("Texture downloaded.");
  texture = response.texture;
  pictureSize_ = response.preview ? std::pair{response.fullWidth, response.fullHeight}
                                  : std::pair{texture->width, texture->height};
  if (response.preview) {
    fullPicture_ = request;
    request->OnFullTexture(
        [this, preview = texture](const Platform::HttpResponse& full) { ReplacePreview(preview, full); });
  }
}

void DynamicContent::ReplacePreview(const std::shared_ptr<const Platform::Texture>& preview,
                                    const Platform::HttpResponse& full) {
  const auto request = std::move(fullPicture_);  // done with once this returns
  if (full.Failed() || !full.texture) {
    Log::Error("The full picture could not be made, its preview stays on the canvas: " +
               (full.error.empty() ? std::string("The picture could not be read.") : full.error));
    return;
  }
  if (texture == preview) texture = full.texture;
  // Only where the preview still is: a later picture is not undone.
  if (Platform::Object* canvas = dynamicCanvas.get())
    if (auto* renderer = canvas->GetComponent<Platform::MeshRenderer>())
      if (renderer->material.mainTexture == preview) renderer->material.mainTexture = full.texture;
}

void DynamicContent::Load3DContent(const std::string& url, const std::string& extension) {
  Log::Info("Loading 3D content: " + url);
  Platform::Object& root = GetObject();
  Platform::Object& holder = root.AddChild("Dynamic3DContent");
  // At the world origin, unrotated, scale 1, whatever the root's placement.
  holder.SetPosition({0, 0, 0});
  holder.SetRotation(Platform::Quaternion::Identity());
  const Platform::Vector3 rootScale = root.LossyScale();
  holder.localScale = Platform::SafeDivide({1, 1, 1}, rootScale);
  auto& downloader = holder.AddComponent<Platform::ModelDownloader>();
  downloader.url = url;
  downloader.extension = extension;
  downloader.target = &holder;
  model_ = &downloader;
  // The media step does not wait for the model, but a model that cannot be imported is still
  // told to the visitor.
  Platform::Handle<DynamicContent> self(this);
  downloader.finished = [self, model = model_] {
    if (!self || !model || self->model_ != model || model->Error().empty()) return;
    self->mediaMissing_ = true;
    self->ThrowError("3D content not shown: " + model->url, Dict::Error::MODEL_NOT_IMPORTED);
  };
  downloader.Download();
}

bool DynamicContent::ImportsModel() const { return model_ && !model_->Finished(); }

}  // namespace Pelmora
