/*
 * Maps JSON onto plain records, either a whole text through FromJson or an array element by
 * element through WalkJsonArray, and checks what missing, mismatched and malformed input leads to.
 * A record lists its keys and members in a MapJson template, which the mapper calls with itself as
 * the argument. Wrapper holds a list of Product, which holds Picture records, so the walk can be
 * compared with the mapped list record by record.
 */
#include <gtest/gtest.h>

#include "platform/text/JsonMapper.h"

namespace Pelmora::Platform {
namespace {

struct Picture {
  std::string src;
  friend bool operator==(const Picture&, const Picture&) = default;
  template <class F>
  void MapJson(F& f) {
    f.Field("src", src);
  }
};

// Has a member of each kind the tests need: text, optional text, number, flag, lists of records
// and of texts, and a nested record. The defaulted comparison covers them all, so a new member is
// compared too, but it is mapped only once MapJson names it.
struct Product {
  std::string id, name;
  std::optional<std::string> note;
  float weight = 0;
  bool onSale = false;
  std::vector<Picture> images;
  std::vector<std::string> options;
  Picture main;
  friend bool operator==(const Product&, const Product&) = default;
  template <class F>
  void MapJson(F& f) {
    f.Field("id", id);
    f.Field("name", name);
    f.Field("note", note);
    f.Field("weight", weight);
    // The key is given as text and need not match the member's name.
    f.Field("on_sale", onSale);
    f.Field("images", images);
    f.Field("options", options);
    f.Field("main", main);
  }
};

struct Wrapper {
  // The optional keeps a list that is not there apart from one that is empty.
  std::optional<std::vector<Product>> objects;
  template <class F>
  void MapJson(F& f) {
    f.Field("objects", objects);
  }
};

TEST(JsonMapper, FillsRecordsByNameAndIgnoresUnknownKeys) {
  // Text fields also take numbers, so id 123 becomes "123" and the option 70 becomes "70". The
  // keys extra and alt belong to no field and are passed over, nested content included.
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
  // A value of the wrong kind costs only its own field: the record is still made, and weight keeps
  // its initial 0.
  auto p = FromJson<Product>(R"({"id": null, "name": ["not", "text"], "images": "none", "weight": "heavy"})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "");
  EXPECT_EQ(p->name, "");
  EXPECT_TRUE(p->images.empty());
  EXPECT_EQ(p->weight, 0);
}

TEST(JsonMapper, YieldsNoRecordForWhatItCannotMap) {
  // Three of these are valid JSON, but an array, a text or a number at the top is no record.
  for (const char* text : {"", "not json", "[1, 2]", "\"text\"", "{\"id\": ", "42"})
    EXPECT_FALSE(FromJson<Product>(text)) << text;
}

TEST(JsonMapper, OptionalListStaysNoneUnlessAnArrayIsThere) {
  EXPECT_FALSE(FromJson<Wrapper>(R"({"objects": {"code": "x"}})")->objects);
  EXPECT_TRUE(FromJson<Wrapper>(R"({"objects": []})")->objects->empty());
  EXPECT_EQ(FromJson<Wrapper>(R"({"objects": [{"id": 1}, {"id": "2"}]})")->objects->at(1).id, "2");
}

TEST(JsonMapper, LargeNumbersKeepTheirDigits) {
  // The id is 2 to the 64th minus 1; by way of a double it would come out as 18446744073709551616.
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
  // Only a text under rendered counts. The number 5 gives nothing there, though a text field takes
  // a bare number.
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

// The records a walk hands out, and how it ended; `stopAt` elements visited ends it.
struct Walked {
  JsonWalk walk;
  std::vector<Product> records;
};
Walked Walk(std::string_view json, std::size_t stopAt = 0) {
  Walked out;
  out.walk = WalkJsonArray<Product>(json, [&](Product& p) {
    out.records.push_back(p);
    // The visitor returns true to end the walk. At least one record is in the list by now, so a
    // stopAt of 0 never stops it.
    return out.records.size() == stopAt;
  });
  return out;
}

TEST(JsonMapperWalk, MapsEveryElementAsTheMappedListDoes) {
  // Brackets and an escaped quote inside texts would mislead a scan that only counts brackets.
  // Elements that are no objects, such as 42 and null, still hand out a record each, so the last
  // of the nine has index 8.
  const std::string list = R"([
      {"id": 123, "name": "Dune", "extra": {"deep": [1, {"x": "]"}]}, "weight": 2.5, "on_sale": true,
       "images": [{"src": "a.jpg"}, {"src": "b.png", "alt": "x"}, 7], "options": ["60", 70, 1.5, null, true],
       "main": {"src": "m.gif"}, "note": "n"},
      {"id": 18446744073709551615, "name": {"rendered": "<b>R</b>"}, "weight": 3, "note": null},
      {"id": null, "name": ["not", "text"], "images": "none", "weight": "heavy", "on_sale": 1},
      42, "text", [1, 2], null, {},
      {"name": "quote \" and ] and } and \\", "id": -7, "weight": -1e2}
    ])";
  // The same list, mapped as a whole, supplies the expected records.
  const auto mapped = FromJson<Wrapper>(R"({"objects": )" + list + "}");
  ASSERT_TRUE(mapped && mapped->objects);
  const Walked walked = Walk(list);
  EXPECT_EQ(walked.walk, JsonWalk::Finished);
  ASSERT_EQ(walked.records.size(), mapped->objects->size());
  for (std::size_t i = 0; i < walked.records.size(); ++i) EXPECT_EQ(walked.records[i], mapped->objects->at(i)) << i;
  EXPECT_EQ(walked.records[8].name, R"(quote " and ] and } and \)");
}

TEST(JsonMapperWalk, EndsAsTheTextAndTheVisitorSay) {
  struct Case {
    std::string json;
    std::size_t stopAt;
    JsonWalk walk;
    std::size_t visited;
  };
  // Balanced brackets, but 100000 levels deep: the walk must answer Malformed, where recursion to
  // that depth could exhaust the stack.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  // Records handed out before a fault stay handed out, so Malformed can come with a count above
  // zero: the list with a comma after its only element visits one and then fails.
  for (const Case& c : {
           Case{"[]", 0, JsonWalk::Finished, 0},
           Case{" \n[ ]\t", 0, JsonWalk::Finished, 0},
           Case{R"([{"id": 1}, {"id": 2}, {"id": 3}])", 2, JsonWalk::Stopped, 2},
           // What follows the element that stops the walk is not read.
           Case{R"([{"id": 1}, {"id": 2}, {"id": )", 2, JsonWalk::Stopped, 2},
           Case{R"([{"id": 1}, {"id": 2}] trailing)", 2, JsonWalk::Stopped, 2},
           // A fault before it is, and the faulty element is not handed out.
           Case{R"([{"id": 1}, {"id": }, {"id": 3}])", 3, JsonWalk::Malformed, 1},
           Case{R"([{"id": 1}, {"id": 2})", 0, JsonWalk::Malformed, 2},
           Case{R"([{"id": 1}] trailing)", 0, JsonWalk::Malformed, 1},
           Case{R"([{"id": 1} {"id": 2}])", 0, JsonWalk::Malformed, 1},
           Case{R"([{"id": 1},])", 0, JsonWalk::Malformed, 1},
           Case{R"([,{"id": 1}])", 0, JsonWalk::Malformed, 0},
           Case{R"([{"id": "open])", 0, JsonWalk::Malformed, 0},
           Case{R"([tru])", 0, JsonWalk::Malformed, 0},
           Case{R"([{"id": 1}, [1, }])", 0, JsonWalk::Malformed, 1},
           Case{nested, 0, JsonWalk::Malformed, 0},
           Case{"", 0, JsonWalk::Malformed, 0},
           Case{"not json", 0, JsonWalk::Malformed, 0},
           Case{R"({"objects": []})", 0, JsonWalk::Malformed, 0},
           Case{"[", 0, JsonWalk::Malformed, 0},
       }) {
    const Walked walked = Walk(c.json, c.stopAt);
    // Only the first 60 characters are printed, as the nested case is 200000 long.
    EXPECT_EQ(walked.walk, c.walk) << c.json.substr(0, 60);
    EXPECT_EQ(walked.records.size(), c.visited) << c.json.substr(0, 60);
  }
}

TEST(JsonMapperWalk, ReadsElementsInPlaceAndAtTheVeryEndOfTheText) {
  // The last element ends too near the end of the text to be read in place; the text is a
  // view with nothing readable after it, so reading past it would show under the sanitizers.
  std::string list = "[";
  // The names grow from 0 to 49 characters, so the elements differ in length.
  for (int i = 0; i < 50; ++i)
    list += R"({"id": )" + std::to_string(i) + R"(, "name": ")" + std::string(i, 'n') + R"("},)";
  list += R"({"id": "last"}])";
  // Unlike a std::string, the vector has no terminating zero after its last character.
  const std::vector<char> exact(list.begin(), list.end());
  const Walked walked = Walk(std::string_view(exact.data(), exact.size()));
  EXPECT_EQ(walked.walk, JsonWalk::Finished);
  ASSERT_EQ(walked.records.size(), 51u);
  EXPECT_EQ(walked.records[49].name, std::string(49, 'n'));
  EXPECT_EQ(walked.records[50].id, "last");
}

}  // namespace
}  // namespace Pelmora::Platform
