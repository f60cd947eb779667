#pragma once

#include <string>

#include "content/DynamicContent.h"

namespace Pelmora {

// The loader for one post of a WordPress site. A post names no media file, so a load through it
// always ends at the pipeline's check for a picture address.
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
