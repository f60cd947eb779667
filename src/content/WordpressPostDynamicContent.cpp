/*
 * Copies a post's id, title and link into the record and leaves record.src alone; an unmappable
 * answer is reported before any write.
 */
#include "content/WordpressPostDynamicContent.h"

#include "messages/Dict.h"
#include "platform/text/JsonMapper.h"

namespace Pelmora {

void WordpressPostDynamicContent::ProcessResponse(const std::string& json, Content& record) {
  auto post = Platform::FromJson<WordpressPost>(json);
  if (!post) {
    ThrowError(Dict::Error::INVALID_SERVER_RESPONSE);
    return;
  }
  record.id = post->id;
  record.title = post->title;
  record.webPage = post->link;
}

}  // namespace Pelmora
