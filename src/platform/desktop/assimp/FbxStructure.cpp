#include "platform/desktop/assimp/FbxStructure.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Pelmora::Platform::Desktop {
namespace {

// One data token of an element: the text form's characters (quotes kept), or a binary
// property from its type code on.
struct Token {
  std::string_view bytes;
  bool binary = false;
};

// What the part tree is built from: the ids declared as models in the objects section, the
// object-to-object connections (child, parent) that the tree follows, and which models get
// the extra nodes of a pivot chain.
class Connections {
 public:
  // The most nodes Assimp builds for one model: its own and one for each offset, pivot (and
  // its inverse), rotation, scaling, translation and geometric transform (and its inverse).
  static constexpr std::size_t kChainNodes = 18;

  // An element inside the scopes `path` (their keys, outermost first).
  void Element(const std::vector<std::string_view>& path, std::string_view key, const std::vector<Token>& tokens) {
    if (path.size() == 1 && path[0] == "Objects" && key == "Model" && !tokens.empty()) {
      model_ = Id(tokens[0]);
      if (model_) models_.insert(*model_);
    } else if (path.size() == 1 && path[0] == "Connections" && key == "C" && tokens.size() >= 3) {
      // Property-to-property links are no parenthood, nor are links to a named property.
      const auto type = Text(tokens[0]);
      if (type == "PP") return;
      if (type == "OP" && tokens.size() >= 4) {
        if (const auto property = Text(tokens[3]); property && !property->empty()) return;
      }
      const auto child = Id(tokens[1]), parent = Id(tokens[2]);
      if (child && parent) links_.push_back({*child, *parent});
    } else if (key == "P" && !path.empty() && MakesAPivotChain(tokens)) {
      // A model's own property, or a template's, which holds for every model without one.
      if (path[0] == "Definitions")
        pivotTemplate_ = true;
      else if (path.size() >= 2 && path[0] == "Objects" && path[1] == "Model" && model_)
        pivoted_.insert(*model_);
    }
  }

  std::optional<std::string> TreeProblem(const FbxLimits& limits) const;

 private:
  // An id as the reader takes it: the leading decimal digits of a text token, going to 0 when
  // they overflow, or a binary 64-bit integer.
  static std::optional<std::uint64_t> Id(const Token& token) {
    const std::string_view b = token.bytes;
    std::uint64_t value = 0;
    if (token.binary) {
      if (b.size() != 9 || b[0] != 'L') return std::nullopt;
      for (int i = 8; i >= 1; --i) value = value << 8 | static_cast<unsigned char>(b[i]);
      return value;
    }
    if (b.empty() || b[0] < '0' || b[0] > '9') return std::nullopt;
    for (const char c : b) {
      if (c < '0' || c > '9') break;
      const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (next < value) return 0;
      value = next;
    }
    return value;
  }

  // A string token's text: between the quotes, or after a binary string's length.
  static std::optional<std::string_view> Text(const Token& token) {
    const std::string_view b = token.bytes;
    if (token.binary) {
      if (b.size() < 5 || b[0] != 'S') return std::nullopt;
      return b.substr(5);
    }
    if (b.size() < 2 || b.front() != '"' || b.back() != '"') return std::nullopt;
    return b.substr(1, b.size() - 2);
  }

  // A property that makes Assimp build a model as a chain of nodes: an offset, a pivot or a
  // geometric transform that is not the identity. Values it cannot read here count as such.
  static bool MakesAPivotChain(const std::vector<Token>& tokens) {
    static constexpr std::string_view kNames[] = {"RotationOffset",  "RotationPivot",        "ScalingOffset",
                                                  "ScalingPivot",    "GeometricTranslation", "GeometricRotation",
                                                  "GeometricScaling"};
    const auto name = tokens.empty() ? std::nullopt : Text(tokens[0]);
    if (!name || std::find(std::begin(kNames), std::end(kNames), *name) == std::end(kNames)) return false;
    const double identity = *name == "GeometricScaling" ? 1 : 0;
    if (tokens.size() < 7) return true;
    for (std::size_t i = 4; i < 7; ++i)
      if (Number(tokens[i]) != identity) return true;
    return false;
  }

  static std::optional<double> Number(const Token& token) {
    const std::string_view b = token.bytes;
    if (token.binary) {
      if (b.size() == 9 && b[0] == 'D') {
        std::uint64_t bits = 0;
        for (int i = 8; i >= 1; --i) bits = bits << 8 | static_cast<unsigned char>(b[i]);
        return std::bit_cast<double>(bits);
      }
      if (b.size() == 5 && b[0] == 'F') {
        std::uint32_t bits = 0;
        for (int i = 4; i >= 1; --i) bits = bits << 8 | static_cast<unsigned char>(b[i]);
        return std::bit_cast<float>(bits);
      }
      return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(b.data(), b.data() + b.size(), value);
    if (error != std::errc() || end != b.data() + b.size()) return std::nullopt;
    return value;
  }

  std::unordered_set<std::uint64_t> models_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> links_;
  std::optional<std::uint64_t> model_;  // the model whose scope the elements are in
  std::unordered_set<std::uint64_t> pivoted_;
  bool pivotTemplate_ = false;
};

// The data tokens of an element that matter here: a connection's four, a property's name and
// first three values.
constexpr std::size_t kTokensKept = 7;

// Walks the tree the reader builds, from the root (id 0) down the links whose child is a
// model, without recursing: a model reached again on its own path is a loop, and one reached
// again elsewhere is built again there, so the parts under it count again.
std::optional<std::string> Connections::TreeProblem(const FbxLimits& limits) const {
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children;
  for (const auto& [child, parent] : links_)
    if (models_.contains(child)) children[parent].push_back(child);

  struct Below {
    std::size_t levels;  // the node's own and those under it
    std::size_t parts;   // the node and every part built under it
  };
  std::unordered_map<std::uint64_t, Below> walked;
  std::unordered_set<std::uint64_t> onPath{0};
  struct Step {
    std::uint64_t node;
    std::size_t next;
  };
  std::vector<Step> path{{0, 0}};
  const auto tooDeep = [&] { return "its parts nest more than " + std::to_string(limits.partDepth) + " levels deep"; };
  while (!path.empty()) {
    const std::uint64_t node = path.back().node;
    const auto it = children.find(node);
    const std::vector<std::uint64_t> none;
    const std::vector<std::uint64_t>& below = it == children.end() ? none : it->second;
    if (path.back().next < below.size()) {
      const std::uint64_t child = below[path.back().next++];
      const std::size_t level = path.size();  // the root is level 0
      if (onPath.contains(child)) return "its parts form a loop";
      if (const auto seen = walked.find(child); seen != walked.end()) {
        if (level - 1 + seen->second.levels > static_cast<std::size_t>(limits.partDepth)) return tooDeep();
        continue;
      }
      if (level > static_cast<std::size_t>(limits.partDepth)) return tooDeep();
      onPath.insert(child);
      path.push_back({child, 0});
      continue;
    }
    const std::size_t nodes =
        node != 0 && (pivotTemplate_ || pivoted_.contains(node)) ? kChainNodes : 1;  // the root is one node
    Below sum{1, nodes};
    for (const auto child : below) {
      const Below& under = walked.at(child);
      sum.levels = std::max(sum.levels, under.levels + 1);
      sum.parts += under.parts;
      if (sum.parts > limits.parts)
        return "its tree of parts, counting a part under each of its parents and the nodes of its pivots, holds "
               "more than " +
               std::to_string(limits.parts) + " parts";
    }
    walked.emplace(node, sum);
    onPath.erase(node);
    path.pop_back();
  }
  return std::nullopt;
}

std::string NestingProblem(const FbxLimits& limits) {
  return "its records nest more than " + std::to_string(limits.recordNesting) + " levels deep";
}

// The reader sizes an array from the count the file gives, before it reads a value of it, so
// a count the file cannot hold would have it ask for terabytes.
std::string ArrayProblem(std::size_t fileSize) {
  return "its arrays claim more values than its " + std::to_string(fileSize) + " bytes can hold";
}

// The most bytes that a deflate stream inflates to per byte of it: a match of 258 bytes takes
// two bits at best. The zlib wrapper's six bytes only make the true ratio smaller.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

// Whether the count of a text array ("*N", the digits read the way the reader reads them)
// claims more values than the text holds: each value takes at least one character.
bool ClaimsMoreThanFits(std::string_view token, std::size_t textSize) {
  if (token.size() < 2 || token[0] != '*' || token[1] < '0' || token[1] > '9') return false;
  std::uint64_t count = 0;
  for (const char c : token.substr(1)) {
    if (c < '0' || c > '9') break;
    if (count > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return true;
    count = count * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return count > textSize;
}

// The text form, tokenized and grouped into elements by the reader's rules: a key ends in a
// colon, data tokens are split by white space and commas, ";" starts a comment, quotes hold
// anything, braces open and close an element's scope. What the reader would refuse is passed
// over here: the reader stops at it before building any part.
std::optional<std::string> ScanText(std::string_view text, const FbxLimits& limits, Connections& connections) {
  std::vector<std::string_view> scopes;
  std::optional<std::string_view> key;
  std::vector<Token> tokens;
  const auto endElement = [&] {
    if (key) connections.Element(scopes, *key, tokens);
    key.reset();
    tokens.clear();
  };
  enum class Kind { Data, Key };
  std::size_t begin = std::string_view::npos, end = 0;
  bool pending = false, comment = false, quoted = false, tooLong = false;
  const auto endToken = [&](Kind kind) {
    if (begin == std::string_view::npos) return;
    const std::string_view token = text.substr(begin, end + 1 - begin);
    begin = std::string_view::npos;
    if (kind == Kind::Data && ClaimsMoreThanFits(token, text.size())) tooLong = true;
    if (kind == Kind::Key) {
      endElement();
      key = token;
    } else if (key && tokens.size() < kTokensKept) {
      tokens.push_back({token, false});
    }
  };
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };

  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    if (tooLong) return ArrayProblem(text.size());
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == '\f') comment = false;
    if (comment) continue;
    if (quoted) {
      if (c == '"') {
        quoted = false;
        end = i;
        endToken(Kind::Data);
        pending = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        begin = i;
        quoted = true;
        continue;
      case ';':
        endToken(Kind::Data);
        comment = true;
        continue;
      case '{': {
        endToken(Kind::Data);
        const std::string_view owner = key.value_or(std::string_view());
        endElement();
        scopes.push_back(owner);
        if (scopes.size() > static_cast<std::size_t>(limits.recordNesting)) return NestingProblem(limits);
        continue;
      }
      case '}':
        endToken(Kind::Data);
        endElement();
        if (!scopes.empty()) scopes.pop_back();
        continue;
      case ',':
        if (pending) endToken(Kind::Data);
        continue;
      case ':':
        if (pending) endToken(Kind::Key);
        continue;
      default:
        break;
    }
    if (space(c)) {
      endToken(Kind::Data);
      pending = false;
    } else {
      end = i;
      if (begin == std::string_view::npos) begin = i;
      pending = true;
    }
  }
  if (!quoted) endToken(Kind::Data);
  if (tooLong) return ArrayProblem(text.size());
  endElement();
  return std::nullopt;
}

// The binary form: after a 27-byte header, records of an end offset, a property count, the
// properties' length (4-byte words before version 7500, 8-byte ones from it), a name, the
// properties, and nested records ended by an empty one. Read with the reader's bounds; what
// it would refuse is refused here too, as its structure cannot be followed.
std::optional<std::string> ScanBinary(std::string_view bytes, const FbxLimits& limits, Connections& connections) {
  const std::string damaged = "its binary records are damaged";
  // The reader reads a copy of the file with a NUL after it.
  const std::uint64_t length = bytes.size() + 1;
  const auto at = [&](std::uint64_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  const auto number = [&](std::uint64_t i, int width) {
    std::uint64_t value = 0;
    for (int b = width - 1; b >= 0; --b) value = value << 8 | at(i + b);
    return value;
  };
  if (length < 27) return damaged;
  const bool wide = number(23, 4) >= 7500;
  const std::uint64_t word = wide ? 8 : 4;
  const std::uint64_t closing = 3 * word + 1;

  struct Open {
    std::uint64_t contentEnd;  // where the nested records end and the empty one starts
    std::uint64_t end;
  };
  std::vector<Open> open;
  std::vector<std::string_view> path;  // the open records' names
  std::vector<Token> tokens;
  std::uint64_t pos = 27;
  for (;;) {
    const std::uint64_t limit = open.empty() ? length : open.back().contentEnd;
    if (!open.empty() && pos >= limit) {
      for (std::uint64_t i = 0; i < closing; ++i)
        if (at(pos + i) != 0) return damaged;
      pos += closing;
      if (pos != open.back().end) return damaged;
      open.pop_back();
      path.pop_back();
      continue;
    }
    if (open.empty() && pos >= length) break;
    const auto take = [&](std::uint64_t size, std::uint64_t bound) -> std::optional<std::uint64_t> {
      if (pos > bound || bound - pos < size) return std::nullopt;
      const std::uint64_t value = size <= 8 ? number(pos, static_cast<int>(size)) : 0;
      pos += size;
      return value;
    };
    const auto end = take(word, limit);
    if (!end) return damaged;
    if (*end == 0) {
      if (open.empty()) break;  // the footer
      continue;                 // an empty record among nested ones is skipped
    }
    if (*end > limit || *end < pos) return damaged;
    const auto count = take(word, limit), propertiesLength = take(word, limit), nameLength = take(1, limit);
    if (!count || !propertiesLength || !nameLength || limit - pos < *nameLength) return damaged;
    const std::string_view name = bytes.substr(std::min<std::uint64_t>(pos, bytes.size()), *nameLength);
    pos += *nameLength;

    if (*propertiesLength > limit - pos) return damaged;
    const std::uint64_t propertiesEnd = pos + *propertiesLength;
    tokens.clear();
    for (std::uint64_t i = 0; i < *count; ++i) {
      const std::uint64_t start = pos;
      const auto type = take(1, propertiesEnd);
      if (!type) return damaged;
      std::optional<std::uint64_t> size;
      switch (static_cast<char>(*type)) {
        case 'C':
          size = 1;
          break;
        case 'Y':
          size = 2;
          break;
        case 'I':
        case 'F':
          size = 4;
          break;
        case 'D':
        case 'L':
          size = 8;
          break;
        case 'R':
        case 'S':
          size = take(4, propertiesEnd);
          break;
        case 'b':
          size = propertiesEnd - pos;
          break;
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'c': {
          const auto items = take(4, propertiesEnd), encoding = take(4, propertiesEnd), stored = take(4, propertiesEnd);
          if (!items || !encoding || !stored) return damaged;
          const char t = static_cast<char>(*type);
          const std::uint64_t stride = t == 'd' || t == 'l' ? 8 : t == 'c' ? 1 : 4;
          // The reader multiplies in 32 bits.
          if (*encoding == 0 && static_cast<std::uint32_t>(*items * stride) != *stored) return damaged;
          if (*encoding > 1) return damaged;
          // Measured without wrapping, as the reader also reserves room for every item.
          if (*items * stride > *stored * (*encoding == 1 ? kMostInflatedPerByte : 1))
            return ArrayProblem(bytes.size());
          size = stored;
          break;
        }
        default:
          return damaged;
      }
      if (!size || *size > propertiesEnd - pos) return damaged;
      pos += *size;
      if (tokens.size() < kTokensKept)
        tokens.push_back({bytes.substr(std::min<std::uint64_t>(start, bytes.size()), pos - start), true});
    }
    if (pos != propertiesEnd) return damaged;
    connections.Element(path, name, tokens);

    if (pos < *end) {
      if (*end - pos < closing) return damaged;
      open.push_back({*end - closing, *end});
      path.push_back(name);
      if (open.size() > static_cast<std::size_t>(limits.recordNesting)) return NestingProblem(limits);
    } else if (pos != *end) {
      return damaged;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FbxStructureProblem(std::string_view bytes, const FbxLimits& limits) {
  Connections connections;
  const auto problem = bytes.starts_with("Kaydara FBX Binary") ? ScanBinary(bytes, limits, connections)
                                                               : ScanText(bytes, limits, connections);
  if (problem) return problem;
  return connections.TreeProblem(limits);
}

}  // namespace Pelmora::Platform::Desktop
