/*
 * Fills records from JSON by answering the calls their MapJson makes. MapJsonDocument parses the
 * whole text into a tree and answers from ObjectFields. WalkJsonArrayDocument instead finds where
 * each array element ends by a light scan of brackets and strings, and ElementReader parses that
 * slice and answers from OnDemandFields. Both classes carry the same mapping rules, so a change to
 * one belongs in the other as well. In the walk, faults met while mapping gather in one flag per
 * element, which is read once the record has been mapped.
 */
#include "platform/text/JsonMapper.h"

#include <simdjson.h>

#include <charconv>
#include <cstring>

#include "platform/text/FloatText.h"

namespace Pelmora::Platform {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Each case has settled the type first, so the unchecked getters are allowed. Integers are printed
// as integers, not by way of double, so a long id such as 9007199254740993 keeps its last digit.
// Null and arrays give none.
std::optional<std::string> AsText(const element& value) {
  switch (value.type()) {
    case element_type::STRING:
      return std::string(std::string_view(value.get_string().value_unsafe()));
    case element_type::INT64:
      return std::to_string(int64_t(value.get_int64().value_unsafe()));
    case element_type::UINT64:
      return std::to_string(uint64_t(value.get_uint64().value_unsafe()));
    case element_type::DOUBLE: {
      return ShortestText(double(value.get_double().value_unsafe()));
    }
    case element_type::BOOL:
      return std::string(value.get_bool().value_unsafe() ? "true" : "false");
    case element_type::OBJECT: {
      // WordPress gives titles and other markup as {"rendered": "...", ...}.
      element rendered;
      if (value.get_object().value_unsafe().at_key("rendered").get(rendered) != simdjson::SUCCESS) return std::nullopt;
      // One level deep on purpose of the rule: a "rendered" that is itself a number or an object
      // gives none, and the field keeps its value.
      if (!rendered.is_string()) return std::nullopt;
      return std::string(std::string_view(rendered.get_string().value_unsafe()));
    }
    default:
      return std::nullopt;
  }
}

// A view into the parser's tree, not a copy of it: the parser must outlive this object and those
// made for nested records.
class ObjectFields final : public JsonFields {
 public:
  explicit ObjectFields(simdjson::dom::object object) : object_(object) {}

  void Field(std::string_view name, std::string& value) override {
    if (auto e = Find(name))
      if (auto text = AsText(*e)) value = std::move(*text);
  }
  void Field(std::string_view name, std::optional<std::string>& value) override {
    if (auto e = Find(name))
      if (auto text = AsText(*e)) value = std::move(*text);
  }
  // Read through a local, as Number delivers a double; the field is written after a successful
  // read and not before.
  void Field(std::string_view name, float& value) override {
    double d;
    if (Number(name, d)) value = static_cast<float>(d);
  }
  void Field(std::string_view name, double& value) override { Number(name, value); }
  void Field(std::string_view name, long long& value) override {
    if (auto e = Find(name)) {
      // A fraction, even 5.0, or a number above the signed 64-bit range is no int64 here and
      // leaves the field alone.
      if (e->is_int64()) value = int64_t(e->get_int64().value_unsafe());
    }
  }
  void Field(std::string_view name, bool& value) override {
    if (auto e = Find(name))
      if (e->is_bool()) value = e->get_bool().value_unsafe();
  }
  void Field(std::string_view name, std::vector<std::string>& value) override {
    auto e = Find(name);
    if (!e || !e->is_array()) return;
    // An array replaces what the field held, so an empty array empties it.
    value.clear();
    simdjson::dom::array items;
    if (e->get_array().get(items) != simdjson::SUCCESS) return;
    // An item without a text form becomes an empty string, so positions match the JSON: ["a",
    // null, 3] gives "a", "" and "3".
    for (element item : items) value.push_back(AsText(item).value_or(""));
  }

 protected:
  void Record(std::string_view name, void* record, MapFn map) override {
    auto e = Find(name);
    if (!e || !e->is_object()) return;
    ObjectFields inner(e->get_object().value_unsafe());
    map(inner, record);
  }
  // Appends to what the list already holds, without clearing it. True means the key held an array,
  // even an empty one; the optional list in JsonFields relies on this to tell "empty" from
  // "absent".
  bool List(std::string_view name, void* list, AppendFn append, MapFn map) override {
    auto e = Find(name);
    if (!e || !e->is_array()) return false;
    simdjson::dom::array items;
    if (e->get_array().get(items) != simdjson::SUCCESS) return false;
    for (element item : items) {
      // Appended before the item's kind is known, so an item that is no object still takes its
      // place as an empty record. The pointer is used before the next append, which may move the
      // list's storage.
      void* record = append(list);
      if (item.is_object()) {
        ObjectFields inner(item.get_object().value_unsafe());
        map(inner, record);
      }
    }
    return true;
  }

 private:
  std::optional<element> Find(std::string_view name) const {
    element e;
    // A null is treated as a missing key, which spares the callers a case of their own.
    if (object_.at_key(name).get(e) != simdjson::SUCCESS || e.is_null()) return std::nullopt;
    return e;
  }
  // Leaves `out` untouched when it returns false; the double field above passes its value straight
  // in and depends on that.
  bool Number(std::string_view name, double& out) const {
    auto e = Find(name);
    if (!e || !e->is_number()) return false;
    out = e->get_double().value_unsafe();
    if (e->is_int64()) out = static_cast<double>(int64_t(e->get_int64().value_unsafe()));
    return true;
  }

  simdjson::dom::object object_;
};

// --- the walk over an array, element by element ---

namespace ondemand = simdjson::ondemand;

// The same mapping as ObjectFields, on simdjson's on-demand objects, which read only what is
// asked for. A fault met on the way is kept in `failed`.
class OnDemandFields final : public JsonFields {
 public:
  // The flag belongs to the caller and is handed on to the mappers of nested records, so a fault
  // at any depth fails the whole element.
  OnDemandFields(ondemand::object object, bool& failed) : object_(object), failed_(failed) {}

  void Field(std::string_view name, std::string& value) override {
    if (auto v = Find(name))
      if (auto text = AsText(*v)) value = std::move(*text);
  }
  void Field(std::string_view name, std::optional<std::string>& value) override {
    if (auto v = Find(name))
      if (auto text = AsText(*v)) value = std::move(*text);
  }
  void Field(std::string_view name, float& value) override {
    double d;
    if (Number(name, d)) value = static_cast<float>(d);
  }
  void Field(std::string_view name, double& value) override { Number(name, value); }
  void Field(std::string_view name, long long& value) override {
    auto v = Find(name);
    // The kind is asked before the value is read: a value of another kind is no fault and leaves
    // the field alone, whereas a failed getter goes through Ok and would fail the element.
    if (!v || Type(*v) != ondemand::json_type::number || NumberType(*v) != ondemand::number_type::signed_integer)
      return;
    std::int64_t n;
    if (Ok(v->get_int64().get(n))) value = n;
  }
  void Field(std::string_view name, bool& value) override {
    auto v = Find(name);
    if (!v || Type(*v) != ondemand::json_type::boolean) return;
    bool b;
    if (Ok(v->get_bool().get(b))) value = b;
  }
  void Field(std::string_view name, std::vector<std::string>& value) override {
    auto v = Find(name);
    if (!v || Type(*v) != ondemand::json_type::array) return;
    ondemand::array items;
    if (!Ok(v->get_array().get(items))) return;
    value.clear();
    // On-demand values are read in a single forward pass, so each item is turned into text before
    // the loop moves to the next.
    for (auto item : items) {
      ondemand::value element;
      // The items read so far stay in the field, but the flag is set, so the record is not
      // visited.
      if (!Ok(item.get(element))) return;
      value.push_back(AsText(element).value_or(""));
    }
  }

 protected:
  void Record(std::string_view name, void* record, MapFn map) override {
    auto v = Find(name);
    if (!v || Type(*v) != ondemand::json_type::object) return;
    ondemand::object object;
    if (!Ok(v->get_object().get(object))) return;
    OnDemandFields inner(object, failed_);
    map(inner, record);
  }
  bool List(std::string_view name, void* list, AppendFn append, MapFn map) override {
    auto v = Find(name);
    if (!v || Type(*v) != ondemand::json_type::array) return false;
    ondemand::array items;
    if (!Ok(v->get_array().get(items))) return false;
    for (auto item : items) {
      ondemand::value element;
      if (!Ok(item.get(element))) return false;
      void* record = append(list);
      // An unread value needs no handling, as the array's iterator skips it on its next step.
      if (Type(element) != ondemand::json_type::object) continue;
      ondemand::object object;
      if (!Ok(element.get_object().get(object))) return false;
      OnDemandFields inner(object, failed_);
      map(inner, record);
    }
    return true;
  }

 private:
  // Sets the flag and never clears it, so a later successful read cannot hide an earlier fault.
  bool Ok(simdjson::error_code error) {
    if (error != simdjson::SUCCESS) failed_ = true;
    return error == simdjson::SUCCESS;
  }
  // The value's kind; null (never asked for) when it cannot be told.
  ondemand::json_type Type(ondemand::value& v) {
    // Null matches none of the kinds the callers test for, so a failed query makes them skip the
    // value.
    ondemand::json_type type = ondemand::json_type::null;
    Ok(v.type().get(type));
    return type;
  }
  // A whole number too large for 64 bits fails, as it fails the whole-document parser.
  std::optional<ondemand::number_type> NumberType(ondemand::value& v) {
    ondemand::number_type type;
    if (!Ok(v.get_number_type().get(type))) return std::nullopt;
    return type;
  }
  std::optional<ondemand::value> Find(std::string_view name) {
    ondemand::value v;
    // The unordered search goes on from the last field read and wraps round to the start, so a
    // record may declare its fields in any order; following the document's order costs least.
    const auto error = object_.find_field_unordered(name).get(v);
    // An absent key is an ordinary answer and is sorted out before Ok, which would record it as a
    // fault.
    if (error == simdjson::NO_SUCH_FIELD || !Ok(error)) return std::nullopt;
    if (Type(v) == ondemand::json_type::null) return std::nullopt;
    return v;
  }
  bool Number(std::string_view name, double& out) {
    auto v = Find(name);
    if (!v || Type(*v) != ondemand::json_type::number) return false;
    const auto type = NumberType(*v);
    if (!type) return false;
    // Whole numbers are read with the getter of their own kind and then converted, so 5 and 5.0
    // both fill a floating-point field.
    switch (*type) {
      case ondemand::number_type::signed_integer: {
        std::int64_t n;
        if (!Ok(v->get_int64().get(n))) return false;
        out = static_cast<double>(n);
        return true;
      }
      case ondemand::number_type::unsigned_integer: {
        std::uint64_t n;
        if (!Ok(v->get_uint64().get(n))) return false;
        out = static_cast<double>(n);
        return true;
      }
      case ondemand::number_type::floating_point_number:
        return Ok(v->get_double().get(out));
      default:
        return false;
    }
  }
  // None has two causes: a kind with no text form, which leaves the flag alone, and a failed read,
  // which sets it.
  std::optional<std::string> AsText(ondemand::value& v) {
    switch (Type(v)) {
      case ondemand::json_type::string: {
        std::string_view text;
        if (!Ok(v.get_string().get(text))) return std::nullopt;
        // Copied, as the view lies in the parser's buffer, which the next element overwrites.
        return std::string(text);
      }
      case ondemand::json_type::number: {
        const auto type = NumberType(v);
        if (!type) return std::nullopt;
        switch (*type) {
          case ondemand::number_type::signed_integer: {
            std::int64_t n;
            return Ok(v.get_int64().get(n)) ? std::optional<std::string>(std::to_string(n)) : std::nullopt;
          }
          case ondemand::number_type::unsigned_integer: {
            std::uint64_t n;
            return Ok(v.get_uint64().get(n)) ? std::optional<std::string>(std::to_string(n)) : std::nullopt;
          }
          case ondemand::number_type::floating_point_number: {
            double d;
            if (!Ok(v.get_double().get(d))) return std::nullopt;
            return ShortestText(d);
          }
          default:
            return std::nullopt;
        }
      }
      case ondemand::json_type::boolean: {
        bool b;
        return Ok(v.get_bool().get(b)) ? std::optional<std::string>(b ? "true" : "false") : std::nullopt;
      }
      case ondemand::json_type::object: {
        // WordPress gives titles and other markup as {"rendered": "...", ...}.
        ondemand::object object;
        if (!Ok(v.get_object().get(object))) return std::nullopt;
        ondemand::value rendered;
        const auto error = object.find_field_unordered("rendered").get(rendered);
        // The order counts: `rendered` is valid once Ok has passed, and not before Type looks at
        // it.
        if (error == simdjson::NO_SUCH_FIELD || !Ok(error) || Type(rendered) != ondemand::json_type::string)
          return std::nullopt;
        std::string_view text;
        if (!Ok(rendered.get_string().get(text))) return std::nullopt;
        return std::string(text);
      }
      default:
        return std::nullopt;
    }
  }

  ondemand::object object_;
  bool& failed_;
};

// The four blanks of JSON; std::isspace would also take form feeds and vertical tabs.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipSpace(std::string_view json, std::size_t at) {
  while (at < json.size() && IsSpace(json[at])) ++at;
  // Equals json.size() when nothing but blanks is left, so callers compare with that before they
  // index.
  return at;
}

constexpr std::size_t kNoEnd = std::string_view::npos;

// Just past the closing quote of the string that opens at `at`: the first quote after it with
// an even run of backslashes before it, found by memchr, as strings are most of the text.
std::size_t StringEnd(std::string_view json, std::size_t at) {
  const char* const begin = json.data();
  const char* const end = begin + json.size();
  for (const char* p = begin + at + 1; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!p) return kNoEnd;
    std::size_t backslashes = 0;
    // Counts back no further than the character after the opening quote. In "a\"b" the inner quote
    // has one backslash before it and is text; in "a\\" the last quote has two, an escaped
    // backslash, and closes the string.
    for (const char* q = p; q > begin + at + 1 && q[-1] == '\\'; --q) ++backslashes;
    if (backslashes % 2 == 0) return static_cast<std::size_t>(p - begin) + 1;
  }
  return kNoEnd;
}

// Just past the JSON value that starts at `at`, found by its brackets and strings alone; the
// parser checks the value itself.
std::size_t ValueEnd(std::string_view json, std::size_t at) {
  // Needs `at` to lie inside the text; the walk checks that before the call.
  const char first = json[at];
  if (first == '"') return StringEnd(json, at);
  if (first != '{' && first != '[') {
    std::size_t i = at;
    while (i < json.size() && !IsSpace(json[i]) && json[i] != ',' && json[i] != ']' && json[i] != '}') ++i;
    // An empty run means a value is missing, as between the commas of [1,,2] or before the bracket
    // of [1,], and ends the walk as Malformed.
    return i == at ? kNoEnd : i;
  }
  // Both bracket kinds share one count, so a mismatched pair passes here and is left to the
  // parser. The first character is an opening bracket, so the count is at least 1 before anything
  // lowers it.
  std::size_t depth = 0;
  for (std::size_t i = at; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      // Strings are jumped over whole, so brackets inside them do not count. StringEnd points past
      // the quote, and the step back below makes up for the loop's own step.
      i = StringEnd(json, i);
      if (i == kNoEnd) return kNoEnd;
      --i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return kNoEnd;
}

// Reads one element in place, with the text after it as simdjson's padding; an element too
// near the end of the text for that is copied, on its own.
class ElementReader {
 public:
  explicit ElementReader(std::string_view json) : json_(json) {}

  bool Map(std::string_view element, void* context, void (*map)(JsonFields*, void*)) {
    // The bytes of the whole text that follow the element. The element must be a slice of json_,
    // or this pointer difference means nothing.
    const std::size_t after = static_cast<std::size_t>(json_.data() + json_.size() - (element.data() + element.size()));
    // Declared outside the branch because the view, and the document read from it, point into it
    // until this method returns.
    simdjson::padded_string copy;
    simdjson::padded_string_view view;
    // simdjson may read up to this many bytes past the end of its input, so that much readable
    // memory must follow the element.
    if (after >= simdjson::SIMDJSON_PADDING) {
      view = simdjson::padded_string_view(element.data(), element.size(), element.size() + after);
    } else {
      copy = simdjson::padded_string(element);
      view = copy;
    }
    ondemand::document document;
    ondemand::json_type type;
    if (parser_.iterate(view).get(document) != simdjson::SUCCESS || document.type().get(type) != simdjson::SUCCESS)
      return false;
    if (type != ondemand::json_type::object) {
      // Rare in a list of records, so read whole: it must be well-formed all the same.
      simdjson::dom::element ignored;
      // The kind was told from the first character alone, so a word such as "trux" is caught here.
      // The `true` has the parser make its own padded copy.
      if (whole_.parse(element.data(), element.size(), true).get(ignored) != simdjson::SUCCESS) return false;
      map(nullptr, context);
      return true;
    }
    ondemand::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS) return false;
    bool failed = false;
    OnDemandFields fields(object, failed);
    map(&fields, context);
    // Known after the mapping has run, so on false the record may be partly filled.
    return !failed;
  }

 private:
  std::string_view json_;
  // Kept across elements so their buffers are reused. Starting on a new element ends the life of
  // the previous document and its strings.
  ondemand::parser parser_;
  simdjson::dom::parser whole_;
};

}  // namespace

JsonWalk WalkJsonArrayDocument(std::string_view json, void* context, void (*map)(JsonFields* fields, void* context),
                               bool (*visit)(void* context)) {
  std::size_t at = SkipSpace(json, 0);
  if (at == json.size() || json[at] != '[') return JsonWalk::Malformed;
  at = SkipSpace(json, at + 1);
  ElementReader reader(json);
  for (bool first = true;; first = false) {
    if (at == json.size()) return JsonWalk::Malformed;
    // A closing bracket is accepted here before the first element and not after a comma, so [] is
    // Finished and [1,] Malformed. Both breaks leave `at` on the bracket, which the final check
    // steps over.
    if (first && json[at] == ']') break;
    const std::size_t end = ValueEnd(json, at);
    if (end == kNoEnd) return JsonWalk::Malformed;
    // Elements are mapped and visited one by one, so the visitor may already have seen good ones
    // when a later one proves Malformed.
    if (!reader.Map(json.substr(at, end - at), context, map)) return JsonWalk::Malformed;
    if (visit(context)) return JsonWalk::Stopped;
    at = SkipSpace(json, end);
    if (at == json.size()) return JsonWalk::Malformed;
    if (json[at] == ']') break;
    if (json[at] != ',') return JsonWalk::Malformed;
    at = SkipSpace(json, at + 1);
  }
  // Nothing but blanks may follow the array.
  return SkipSpace(json, at + 1) == json.size() ? JsonWalk::Finished : JsonWalk::Malformed;
}

bool MapJsonDocument(std::string_view json, void* record, void (*map)(JsonFields&, void*)) {
  // Owns the tree that `fields` reads, so it must live until `map` has returned.
  simdjson::dom::parser parser;
  element root;
  // The whole text is checked before `map` runs, so a malformed one leaves the record as it was.
  if (parser.parse(json.data(), json.size(), true).get(root) != simdjson::SUCCESS) return false;
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return false;
  ObjectFields fields(object);
  map(fields, record);
  return true;
}

}  // namespace Pelmora::Platform
