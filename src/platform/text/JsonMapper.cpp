#include "platform/text/JsonMapper.h"

#include <simdjson.h>

#include <charconv>

namespace Pelmora::Platform {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::optional<std::string> AsText(const element& value) {
  switch (value.type()) {
    case element_type::STRING:
      return std::string(std::string_view(value.get_string().value_unsafe()));
    case element_type::INT64:
      return std::to_string(int64_t(value.get_int64().value_unsafe()));
    case element_type::UINT64:
      return std::to_string(uint64_t(value.get_uint64().value_unsafe()));
    case element_type::DOUBLE: {
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, double(value.get_double().value_unsafe()));
      return ec == std::errc() ? std::optional<std::string>(std::string(buffer, end)) : std::nullopt;
    }
    case element_type::BOOL:
      return std::string(value.get_bool().value_unsafe() ? "true" : "false");
    case element_type::OBJECT: {
      // WordPress gives titles and other markup as {"rendered": "...", ...}.
      element rendered;
      if (value.get_object().value_unsafe().at_key("rendered").get(rendered) != simdjson::SUCCESS) return std::nullopt;
      if (!rendered.is_string()) return std::nullopt;
      return std::string(std::string_view(rendered.get_string().value_unsafe()));
    }
    default:
      return std::nullopt;
  }
}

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
  void Field(std::string_view name, float& value) override {
    double d;
    if (Number(name, d)) value = static_cast<float>(d);
  }
  void Field(std::string_view name, double& value) override { Number(name, value); }
  void Field(std::string_view name, long long& value) override {
    if (auto e = Find(name)) {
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
    value.clear();
    simdjson::dom::array items;
    if (e->get_array().get(items) != simdjson::SUCCESS) return;
    for (element item : items) value.push_back(AsText(item).value_or(""));
  }

 protected:
  void Record(std::string_view name, void* record, MapFn map) override {
    auto e = Find(name);
    if (!e || !e->is_object()) return;
    ObjectFields inner(e->get_object().value_unsafe());
    map(inner, record);
  }
  bool List(std::string_view name, void* list, AppendFn append, MapFn map) override {
    auto e = Find(name);
    if (!e || !e->is_array()) return false;
    simdjson::dom::array items;
    if (e->get_array().get(items) != simdjson::SUCCESS) return false;
    for (element item : items) {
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
    if (object_.at_key(name).get(e) != simdjson::SUCCESS || e.is_null()) return std::nullopt;
    return e;
  }
  bool Number(std::string_view name, double& out) const {
    auto e = Find(name);
    if (!e || !e->is_number()) return false;
    out = e->get_double().value_unsafe();
    if (e->is_int64()) out = static_cast<double>(int64_t(e->get_int64().value_unsafe()));
    return true;
  }

  simdjson::dom::object object_;
};

}  // namespace

bool MapJsonDocument(std::string_view json, void* record, void (*map)(JsonFields&, void*)) {
  simdjson::dom::parser parser;
  element root;
  if (parser.parse(json.data(), json.size(), true).get(root) != simdjson::SUCCESS) return false;
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return false;
  ObjectFields fields(object);
  map(fields, record);
  return true;
}

}  // namespace Pelmora::Platform
