#pragma once

#include <string>

#include "content/DynamicContent.h"

namespace Pelmora {

// The loader for one item of a WordPress site's media library: the picture itself is the
// artwork, its title and caption (rendered markup) the texts.
class WordpressMediaDynamicContent : public DynamicContent {
 public:
  PELMORA_CLONEABLE(WordpressMediaDynamicContent)

  struct RenderedText {
    std::string rendered;
    template <class F>
    void MapJson(F& f) {
      f.Field("rendered", rendered);
    }
  };

  struct Media {
    std::string id;
    RenderedText title;
    RenderedText caption;
    std::string link;
    std::string source_url;
    template <class F>
    void MapJson(F& f) {
      f.Field("id", id);
      f.Field("title", title);
      f.Field("caption", caption);
      f.Field("link", link);
      f.Field("source_url", source_url);
    }
  };

 protected:
  void ProcessResponse(const std::string& json, Content& record) override;
};

}  // namespace Pelmora
