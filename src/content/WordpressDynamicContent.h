#pragma once

#include <string>

#include "content/DynamicContent.h"

namespace Pelmora {

// The loaders that read a WordPress site's REST API instead of the shop's product API: one
// item of its media library, or one post. Only the mapping is theirs.

// A media item: the picture itself is the artwork, its title and caption (rendered markup)
// the texts.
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

// A post. It names no media file, so a load through it always ends at the pipeline's check for
// a picture address.
class WordpressPostDynamicContent : public DynamicContent {
 public:
  PELMORA_CLONEABLE(WordpressPostDynamicContent)

  struct WordpressPost {
    std::string id;
    // The site sends {"rendered": ...}; the mapper gives that text, markup included.
    std::string title;
    std::string link;
    template <class F>
    void MapJson(F& f) {
      f.Field("id", id);
      f.Field("title", title);
      f.Field("link", link);
    }
  };

 protected:
  void ProcessResponse(const std::string& json, Content& record) override;
};

}  // namespace Pelmora
