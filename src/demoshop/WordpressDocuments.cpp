/*
 * Writes the site's media items and posts as JSON texts, each under its id. Object lays down the
 * fields both kinds share, and Media and Post add their own before writing the text. For each
 * picture the catalogue is searched for the artwork or size that uses it, which supplies the
 * title, caption and alternative text.
 */
#include "demoshop/WordpressDocuments.h"

#include "demoshop/Pages.h"

namespace Pelmora::Demo {
namespace {

using Json = ShopJson;

// One fixed moment serves as creation and modification time, local and GMT alike, so the documents
// do not vary with the time they are built.
constexpr const char* kDate = "2024-03-04T10:00:00";

Json Rendered(std::string markup) { return Json{{"rendered", std::move(markup)}}; }

// The fields every WordPress object starts with, in the API's order.
Json Object(long id, const std::string& guid, const std::string& slug, const char* status, const char* type,
            const std::string& link, const std::string& title) {
  Json o;
  o["id"] = id;
  o["date"] = kDate;
  o["date_gmt"] = kDate;
  o["guid"] = Rendered(guid);
  o["modified"] = kDate;
  o["modified_gmt"] = kDate;
  o["slug"] = slug;
  o["status"] = status;
  o["type"] = type;
  o["link"] = link;
  o["title"] = Rendered(title);
  o["author"] = 1;
  return o;
}

// Both pointers null means that nothing in the catalogue uses the picture; size is set only
// together with artwork. They point into the catalogue, so an owner must not outlive it.
struct PictureOwner {
  const DemoShopArtwork* artwork = nullptr;
  const DemoShopSize* size = nullptr;  // a variation's own picture
};

// The first match wins, and an artwork's main picture is tried before those of its sizes: a
// picture used for both is titled as the artwork, without a size.
PictureOwner OwnerOf(const DemoShopCatalogue& catalogue, const std::string& name) {
  for (const auto& artwork : catalogue.artworks) {
    if (artwork.picture == name) return {&artwork, nullptr};
    for (const auto& size : artwork.sizes)
      if (size.picture == name) return {&artwork, &size};
  }
  return {};
}

std::string Media(long id, const std::string& name, const ShopPicture& picture, const PictureOwner& owner,
                  const std::string& base) {
  const std::string page = base + "/?attachment_id=" + std::to_string(id);
  // A picture without an owner is still listed, titled with its file name and with an empty
  // caption and alternative text.
  std::string title = owner.artwork ? owner.artwork->name : name;
  if (owner.size) title += " <small>" + owner.size->width + " &times; " + owner.size->height + " cm</small>";
  // The slug is the name up to its last point, so "sea.view.jpg" gives "sea.view"; a name without
  // a point is kept whole.
  Json m = Object(id, page, name.substr(0, name.rfind('.')), "inherit", "attachment", page, title);
  m["featured_media"] = 0;
  m["comment_status"] = "open";
  m["ping_status"] = "closed";
  m["template"] = "";
  m["meta"] = Json::object();
  m["class_list"] = Json::array({"post-" + std::to_string(id), "attachment", "type-attachment", "status-inherit"});
  m["description"] =
      Rendered("<p class=\"attachment\"><a href=\"" + base + "/images/" + name + "\">" + name + "</a></p>\n");
  m["caption"] = Rendered(owner.artwork ? "<p>" + owner.artwork->artist + ", " + owner.artwork->technique + "</p>\n"
                                        : std::string());
  // The artwork's plain name, not the title above, which may hold markup for the size.
  m["alt_text"] = owner.artwork ? owner.artwork->name : "";
  m["media_type"] = "image";
  m["mime_type"] = picture.contentType;
  m["media_details"] = Json{{"filesize", picture.bytes.size()}, {"file", name}};
  m["post"] = nullptr;
  m["source_url"] = base + "/images/" + name;
  m["filename"] = name;
  m["filesize"] = picture.bytes.size();
  return m.dump(-1, ' ', true);
}

// The title and content are put in as markup, unescaped, and the title serves again as the
// excerpt. A featuredMedia of 0 means the post has no picture.
std::string Post(long id, const std::string& slug, const std::string& title, const std::string& content,
                 long featuredMedia, const std::string& base) {
  const std::string page = base + "/?p=" + std::to_string(id);
  Json p = Object(id, page, slug, "publish", "post", page, title);
  p["content"] = Json{{"rendered", content}, {"protected", false}};
  p["excerpt"] = Json{{"rendered", "<p>" + title + "</p>\n"}, {"protected", false}};
  p["featured_media"] = featuredMedia;
  p["comment_status"] = "open";
  p["ping_status"] = "open";
  p["sticky"] = false;
  p["template"] = "";
  p["format"] = "standard";
  p["meta"] = Json::object();
  p["categories"] = Json::array({1});
  p["tags"] = Json::array();
  p["class_list"] = Json::array({"post-" + std::to_string(id), "post", "type-post", "status-publish", "hentry"});
  return p.dump(-1, ' ', true);
}

}  // namespace

// Needs at least one artwork, and at least one size in each, because the first post names the
// first artwork and links every artwork at its first size. Pictures need distinct ids, or a later
// one replaces an earlier one.
WordpressDocuments BuildWordpressDocuments(const DemoShopCatalogue& catalogue, const ShopPictures& pictures,
                                           const std::string& base) {
  WordpressDocuments docs;
  for (const auto& [name, picture] : pictures)
    docs.media[picture.id] = Media(picture.id, name, picture, OwnerOf(catalogue, name), base);

  const DemoShopArtwork& first = catalogue.artworks.front();
  // Falls back to 0 when the first artwork's picture was not loaded, so the post does not refer to
  // a media item that does not exist.
  const long firstMedia = pictures.count(first.picture) ? pictures.at(first.picture).id : 0;
  std::string links;
  for (const auto& artwork : catalogue.artworks)
    links += "<li><a href=\"" + ArLink(artwork, artwork.sizes.front(), false) + "\">" + artwork.name + "</a></li>";
  // The map key and the id inside the document are given separately and must agree.
  docs.posts[1] = Post(1, "nieuwe-collectie", "Nieuwe collectie: <em>" + first.name + "</em> en meer",
                       "<p>Bekijk de nieuwe werken op je eigen muur.</p>\n<ul>" + links + "</ul>\n", firstMedia, base);
  docs.posts[2] = Post(2, "over-de-winkel", "Over " + catalogue.shopName,
                       "<p>Alle werken worden op bestelling gedrukt en genummerd.</p>\n", 0, base);
  return docs;
}

}  // namespace Pelmora::Demo
