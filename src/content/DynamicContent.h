#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "content/Content.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Task.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/services/Http.h"
#include "platform/services/ModelImporter.h"
#include "platform/services/Texture.h"
#include "platform/text/JsonMapper.h"

namespace Pelmora {

using OptionalText = std::optional<std::string>;

// The content loader on the object that displays an artwork: requests the content from a web
// API, lets a subclass map the answer onto a Content record, optionally maps the variation,
// applies the requested size, shows the media at its real width and reports through events.
// The display is the loader's object, as CreateContentDisplay builds it: a direct child that
// is shown or hidden, and somewhere below a canvas whose renderer shows the picture.
class DynamicContent : public Platform::Component {
 public:
  enum class ContentType { Image = 0, Object = 1 };

  using StartLoadingHandler = std::function<void(const OptionalText&, const OptionalText&)>;
  using LoadHandler = std::function<void(const ContentPtr&)>;
  using ErrorHandler = std::function<void(const std::string&)>;

  // One size the shop sells of the loaded artwork: its variation, its size in metres (x width,
  // y height) and its price.
  struct SizeOption {
    std::string variationID;
    Platform::Vector3 dimensions;
    float price = 0;
  };

  // Scene settings.
  OptionalText urlTemplate = "https://";
  OptionalText variationUrlTemplate;
  OptionalText authName;
  OptionalText authPass;
  bool allowDimensionsOverride = true;

  Platform::Event<const OptionalText&, const OptionalText&> OnStartLoading;
  Platform::Event<const ContentPtr&> OnLoad;
  Platform::Event<const std::string&> OnError;
  // The sizes of the loaded artwork became known (Sizes).
  Platform::Event<> OnSizes;
  // Another size became the content; the display already has its size and picture.
  Platform::Event<const ContentPtr&> OnSizeChosen;

  // Starts a load, or answers at once from the loaded record when id and variation match.
  void LoadDynamicContent(const OptionalText& id, const OptionalText& variationID, Platform::Vector3 dimensions);
  void Loaded(const ContentPtr& loadedContent);
  ContentPtr GetContent() const { return content; }
  ContentType GetContentType() const { return contentType; }
  void ShowContent(bool show);

  // The sizes the shop sells of the loaded artwork, smallest area first; empty while they are
  // not known, and for a loader that knows none.
  virtual std::vector<SizeOption> Sizes() const { return {}; }
  // Asks for the sizes of the loaded artwork; OnSizes follows once they are known.
  virtual void LoadSizes() {}
  // Makes the sold size `variationID` the content, in a new record: its id, price, web page and
  // picture when it has its own; the display keeps its place and takes the new width around its
  // centre. False, changing nothing, when nothing is loaded, another size is still being
  // chosen, or the shop does not sell that size. A picture that fails keeps the size shown.
  bool ChooseSize(const std::string& variationID);
  bool ChoosingSize() const { return choosingSize_; }

  std::shared_ptr<const Platform::Texture> GetTexture() const { return texture; }
  bool IsLoaded() const { return loaded; }
  // The picture's height over its width; 0 before a picture arrived.
  float PictureRatio() const { return pictureRatio_; }
  // A preview is on the canvas and the picture's full texture is still to come.
  bool AwaitsFullPicture() const { return fullPicture_ != nullptr; }
  // This load's 3D model is still being imported.
  bool ImportsModel() const;
  // This load has no media to show: its extension is unknown, or its model failed to import.
  bool MediaMissing() const { return mediaMissing_; }

  void Remap(const Platform::RemapTable& table) override {
    dynamicCanvas.Remap(table);
    body.Remap(table);
  }

 protected:
  // Maps the content response onto the record, which arrives with the requested id, variation
  // id and dimensions. Sets `src`; reports what it cannot read through ThrowError.
  virtual void ProcessResponse(const std::string& json, Content& record) = 0;
  virtual Platform::Task<> ProcessResponseTask(std::string json, ContentPtr record);
  virtual Platform::Task<> ProcessVariationResponseTask(std::string json, ContentPtr record);
  virtual void ProcessVariationResponse(const std::string& json, Content& record);
  // Called with every request right before it is sent.
  virtual void beforeRequest(Platform::HttpRequest& request);
  // The loaded record as it is at the sold size `variationID`, in a new record; none when the
  // shop does not sell it.
  virtual ContentPtr RecordForSize(const std::string& /*variationID*/) { return nullptr; }

  // An id as one segment of a request path, percent-encoded; none when it is empty or a dot
  // segment, which the client would resolve onto the route above (with the account).
  static std::optional<std::string> PathSegment(const OptionalText& id);
  static std::string AuthorizationHeader(const OptionalText& username, const OptionalText& password);
  // Logs `error` and raises OnError with `publicError`, or with `error` when there is none.
  void ThrowError(const std::string& error, const OptionalText& publicError = std::nullopt);
  // The response mapped onto a `Record` by the JSON object mapper; none, after ThrowError
  // with "Error:InvalidServerResponse", when it cannot be.
  template <Platform::JsonRecord Record>
  std::optional<Record> MapResponse(const std::string& json) {
    auto record = Platform::FromJson<Record>(json);
    if (!record) ThrowInvalidResponse();
    return record;
  }
  void ThrowInvalidResponse();
  // The host's network layer; none in a scene that runs without one.
  Platform::HttpClient* Http() const;
  // A GET for `address` with the account's authorization header (when a user name is set),
  // handed to beforeRequest.
  std::shared_ptr<Platform::HttpRequest> CreateRequest(const std::string& address);
  // Sends it and waits; true when it succeeded. A failure is reported as
  // "Error:ContentNotFound" for a 404 answer and "Error:ContentError" otherwise.
  Platform::Task<bool> SendRequest(std::shared_ptr<Platform::HttpRequest> request);

  ContentPtr content;

  void OnCreate() override;

 private:
  void Reset();
  Platform::Task<> LoadDynamicContentTask(OptionalText id, OptionalText variationID, Platform::Vector3 dimensions);
  // The answer's body; none after a failure, which is reported.
  Platform::Task<OptionalText> Request(std::string addressTemplate, OptionalText first, OptionalText second);
  Platform::Task<> _loadContent(ContentPtr record);
  Platform::Task<> LoadImageContent(std::string url);
  Platform::Task<> DownloadWWWTexture(std::string url);
  void Load3DContent(const std::string& url, const std::string& extension);
  Platform::Task<> ChooseSizeTask(ContentPtr record);
  // The display at the artwork's width (from its height and the picture when only that is known).
  void ScaleToSize(Platform::Vector3 size);
  // Puts the full texture where its preview is, or logs why there is none.
  void ReplacePreview(const std::shared_ptr<const Platform::Texture>& preview, const Platform::HttpResponse& full);

  bool loaded = false;
  ContentType contentType = ContentType::Image;
  std::shared_ptr<const Platform::Texture> texture;
  Platform::Handle<Platform::Object> dynamicCanvas;
  Platform::Handle<Platform::Object> body;

  // Per load: whether an error was reported, whether the media failed, the picture's height
  // over its width (0 until a picture arrived).
  bool errorRaised_ = false;
  bool mediaFailed_ = false;
  float pictureRatio_ = 0;
  std::pair<int, int> pictureSize_;  // the picture's texture size, also while a preview stands in for it
  // The picture request whose full texture is still to come after its preview.
  std::shared_ptr<Platform::HttpRequest> fullPicture_;
  // This load's model, while the importer builds it.
  Platform::Handle<Platform::ModelDownloader> model_;
  bool mediaMissing_ = false;
  bool choosingSize_ = false;
};

}  // namespace Pelmora
