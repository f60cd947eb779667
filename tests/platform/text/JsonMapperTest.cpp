#include <gtest/gtest.h>

#include "platform/text/JsonMapper.h"

namespace Pelmora::Platform {
namespace {

struct Picture {
  std::string src;
  template <class F>
  void MapJson(F& f) {
    f.Field("src", src);
  }
};

struct Product {
  std::string id, name;
  std::optional<std::string> note;
  float weight = 0;
  bool onSale = false;
  std::vector<Picture> images;
  std::vector<std::string> options;
  Picture main;
  template <class F>
  void MapJson(F& f) {
    f.Field("id", id);
    f.Field("name", name);
    f.Field("note", note);
    f.Field("weight", weight);
    f.Field("on_sale", onSale);
    f.Field("images", images);
    f.Field("options", options);
    f.Field("main", main);
  }
};

struct Wrapper {
  std::optional<std::vector<Product>> objects;
  template <class F>
  void MapJson(F& f) {
    f.Field("objects", objects);
  }
};

TEST(JsonMapper, FillsRecordsByNameAndIgnoresUnknownKeys) {
  auto p = FromJson<Product>(R"({"id": 123, "name": "Dune", "extra": {"deep": [1,2]}, "weight": 2.5,
      "on_sale": true, "images": [{"src": "a.jpg"}, {"src": "b.png", "alt": "x"}], "options": ["60", 70],
      "main": {"src": "m.gif"}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "123");
  EXPECT_EQ(p->name, "Dune");
  EXPECT_FALSE(p->note);
  EXPECT_FLOAT_EQ(p->weight, 2.5f);
  EXPECT_TRUE(p->onSale);
  ASSERT_EQ(p->images.size(), 2u);
  EXPECT_EQ(p->images[1].src, "b.png");
  EXPECT_EQ(p->options, (std::vector<std::string>{"60", "70"}));
  EXPECT_EQ(p->main.src, "m.gif");
}

TEST(JsonMapper, MissingNullOrMismatchedKeysLeaveFieldsEmpty) {
  auto p = FromJson<Product>(R"({"id": null, "name": ["not", "text"], "images": "none", "weight": "heavy"})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "");
  EXPECT_EQ(p->name, "");
  EXPECT_TRUE(p->images.empty());
  EXPECT_EQ(p->weight, 0);
}

TEST(JsonMapper, YieldsNoRecordForWhatItCannotMap) {
  for (const char* text : {"", "not json", "[1, 2]", "\"text\"", "{\"id\": ", "42"})
    EXPECT_FALSE(FromJson<Product>(text)) << text;
}

TEST(JsonMapper, OptionalListStaysNoneUnlessAnArrayIsThere) {
  EXPECT_FALSE(FromJson<Wrapper>(R"({"objects": {"code": "x"}})")->objects);
  EXPECT_TRUE(FromJson<Wrapper>(R"({"objects": []})")->objects->empty());
  EXPECT_EQ(FromJson<Wrapper>(R"({"objects": [{"id": 1}, {"id": "2"}]})")->objects->at(1).id, "2");
}

TEST(JsonMapper, LargeNumbersKeepTheirDigits) {
  auto p = FromJson<Product>(R"({"id": 18446744073709551615, "name": 1.5})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "18446744073709551615");
  EXPECT_EQ(p->name, "1.5");
}

TEST(JsonMapper, TextFieldTakesTheRenderedMemberOfAnObject) {
  struct Case {
    const char* json;
    std::string name;
  };
  for (const Case& c : {
           Case{R"({"name": {"rendered": "<b>Dune</b>", "protected": false}})", "<b>Dune</b>"},
           Case{R"({"name": {"raw": "Dune"}})", ""},
           Case{R"({"name": {"rendered": 5}})", ""},
           Case{R"({"name": {"rendered": null}})", ""},
       })
    EXPECT_EQ(FromJson<Product>(c.json)->name, c.name) << c.json;
  // A field that is a record still maps the object member by member.
  EXPECT_EQ(FromJson<Product>(R"({"main": {"src": "m.gif", "rendered": "x"}})")->main.src, "m.gif");
}

}  // namespace
}  // namespace Pelmora::Platform
