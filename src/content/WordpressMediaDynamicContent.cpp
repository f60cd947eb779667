/*
 * Fills the record from one media item's answer, with tags stripped from title and caption; JSON
 * that does not map raises INVALID_SERVER_RESPONSE before any field is written.
 */
#include "content/WordpressMediaDynamicContent.h"

#include "messages/Dict.h"
#include "platform/text/JsonMapper.h"

namespace Pelmora {

void WordpressMediaDynamicContent::ProcessResponse(const std::string& json, Content& record) {
  auto media = Platform::FromJson<Media>(json);
  if (!media) {
    ThrowError(Dict::Error::INVALID_SERVER_RESPONSE);
    return;
  }
  record.id = media->id;
  record.title = Content::StripTags(media->title.rendered);
  record.description = Content::StripTags(media->caption.rendered);
  record.webPage = media->link;
  record.src = media->source_url;
}

}  // namespace Pelmora
