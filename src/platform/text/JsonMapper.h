#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pelmora::Platform {

class JsonFields;

// How a walk over a JSON array ended: past its last element, stopped by the visitor, or at
// text that is no array of JSON values.
enum class JsonWalk { Finished, Stopped, Malformed };

// A record the mapper can fill declares its fields by name:
//   template <class F> void MapJson(F& f) { f.Field("id", id); f.Field("images", images); }
template <class T>
concept JsonRecord = requires(T& record, JsonFields& fields) {
  record.MapJson(fields);
};

// What a record's MapJson is given: one call per field, by JSON key. Keys the record does not
// declare are ignored; a declared key that is missing, null or of another kind leaves the
// field as it was. A JSON number for a text field gives its decimal digits, and an object with
// a text member "rendered" (WordPress's form of markup) gives that member's text.
class JsonFields {
 public:
  virtual ~JsonFields() = default;
  virtual void Field(std::string_view name, std::string& value) = 0;
  virtual void Field(std::string_view name, std::optional<std::string>& value) = 0;
  virtual void Field(std::string_view name, float& value) = 0;
  virtual void Field(std::string_view name, double& value) = 0;
  virtual void Field(std::string_view name, long long& value) = 0;
  virtual void Field(std::string_view name, bool& value) = 0;
  virtual void Field(std::string_view name, std::vector<std::string>& value) = 0;

  template <JsonRecord T>
  void Field(std::string_view name, T& record) {
    Record(name, &record, &MapInto<T>);
  }
  template <JsonRecord T>
  void Field(std::string_view name, std::vector<T>& list) {
    List(name, &list, &AppendTo<T>, &MapInto<T>);
  }
  // Stays none unless the key holds an array.
  template <JsonRecord T>
  void Field(std::string_view name, std::optional<std::vector<T>>& list) {
    std::vector<T> items;
    if (List(name, &items, &AppendTo<T>, &MapInto<T>)) list = std::move(items);
  }

 protected:
  using MapFn = void (*)(JsonFields&, void*);
  using AppendFn = void* (*)(void*);
  virtual void Record(std::string_view name, void* record, MapFn map) = 0;
  virtual bool List(std::string_view name, void* list, AppendFn append, MapFn map) = 0;

  template <class T>
  static void MapInto(JsonFields& fields, void* record) {
    static_cast<T*>(record)->MapJson(fields);
  }
  template <class T>
  static void* AppendTo(void* list) {
    return &static_cast<std::vector<T>*>(list)->emplace_back();
  }

  friend bool MapJsonDocument(std::string_view, void*, MapFn);
};

// Fills `record` from a JSON object; false when the text is no JSON or not an object.
bool MapJsonDocument(std::string_view json, void* record, void (*map)(JsonFields&, void*));

// The walk over a JSON array behind WalkJsonArray: for each element, `map(fields, context)`
// with the element's fields (null for a value that is no object), then, when the element was
// read without fault, `visit(context)`, which returns true to stop.
JsonWalk WalkJsonArrayDocument(std::string_view json, void* context, void (*map)(JsonFields* fields, void* context),
                               bool (*visit)(void* context));

// Walks a JSON array of records one element at a time, without building the list: each is
// mapped into a fresh record and handed to `visit`, which returns true to stop the walk there.
// An element that is no object becomes an empty record, as in a mapped list. Elements after
// the one that stops the walk are not read, so a fault there goes unnoticed; one before it
// makes the walk Malformed, and the faulty element is not visited. Keys a record does not
// declare are only skipped, not checked.
template <JsonRecord T, class Visit>
JsonWalk WalkJsonArray(std::string_view json, Visit&& visit) {
  struct Context {
    Visit& visit;
    std::optional<T> record;
  } context{visit, std::nullopt};
  return WalkJsonArrayDocument(
      json, &context,
      [](JsonFields* fields, void* c) {
        auto& record = static_cast<Context*>(c)->record.emplace();
        if (fields) record.MapJson(*fields);
      },
      [](void* c) {
        auto& context = *static_cast<Context*>(c);
        return static_cast<bool>(context.visit(*context.record));
      });
}

// The JSON object mapper: a record filled by field name, or none for text it cannot map.
template <JsonRecord T>
std::optional<T> FromJson(std::string_view json) {
  T record{};
  if (!MapJsonDocument(json, &record, [](JsonFields& f, void* r) { static_cast<T*>(r)->MapJson(f); }))
    return std::nullopt;
  return record;
}

}  // namespace Pelmora::Platform
