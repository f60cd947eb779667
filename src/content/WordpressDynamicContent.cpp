/*
 * Maps a WordPress REST answer, a media item or a post, onto the content record; when MapResponse
 * yields nothing, both mappings return before the first assignment, so the record stays as it was.
 */
#include "content/WordpressDynamicContent.h"

namespace Pelmora {

void WordpressMediaDynamicContent::ProcessResponse(const std::string& json, Content& record) {
  const auto media = MapResponse<Media>(json);
  if (!media) return;
  record.id = media->id;
  record.title = Content::StripTags(media->title.rendered);
  record.description = Content::StripTags(media->caption.rendered);
  record.webPage = media->link;
  record.src = media->source_url;
}

void WordpressPostDynamicContent::ProcessResponse(const std::string& json, Content& record) {
  const auto post = MapResponse<WordpressPost>(json);
  if (!post) return;
  record.id = post->id;
  record.title = post->title;
  record.webPage = post->link;
}

}  // namespace Pelmora
