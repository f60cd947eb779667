#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace Pelmora::Runner {

// The options one command understands, read in one way for every command: "--name VALUE" and
// "--name=VALUE" alike, "--help" (or "-h") for the usage text, and "--" to end the options so
// that a following word that starts with "-" (a link) is still taken as a word.
//
// A command builds its table from the shared sets (AddHostOptions, AddVisitOptions) and adds
// its own entries.
class OptionTable {
 public:
  // Stores a value; gives the reason when the value does not fit the option.
  using Setter = std::function<std::optional<std::string>(const std::string& value)>;

  // An option without a value.
  OptionTable& Flag(std::string name, std::string help, std::function<void()> set);
  // An option that needs a value, written VALUE in the usage text.
  OptionTable& Value(std::string name, std::string value, std::string help, Setter set);
  // An option whose value may be left out ("--screenshot [FILE]"). It takes "--name=VALUE", or
  // the next word when that is no option and no word still missing would take it.
  OptionTable& OptionalValue(std::string name, std::string value, std::string help,
                             std::function<void(std::optional<std::string>)> set);
  // A word that is no option, taken once, in the order of the calls; `looksLike` tells a word
  // meant for it from the value of an optional value before it (none: any word).
  OptionTable& Word(std::string name, Setter set, std::function<bool(const std::string&)> looksLike = {});
  // Every word left, at least `atLeast` of them ("FILE..."); goes after the other words.
  OptionTable& Words(std::string name, Setter set, std::size_t atLeast);
  // Run once every word is read; gives the reason when the options do not go together.
  OptionTable& Check(std::function<std::optional<std::string>()> check);

  // The options' lines of the usage text, in the order of the table.
  std::string Help() const;

  // Reads the words after the command's name. None: go on with the command. Otherwise the
  // exit status: 0 after printing `usage` to `out` for --help, 2 after printing the problem
  // and `usage` to `err`.
  std::optional<int> Parse(const std::vector<std::string>& words, const std::string& usage, std::ostream& out,
                           std::ostream& err) const;
  std::optional<int> Parse(int argc, char** argv, const std::string& usage, std::ostream& out, std::ostream& err) const;

 private:
  enum class Kind { Flag, Value, OptionalValue };
  struct Entry {
    std::string name;
    std::string value;
    std::string help;
    Kind kind = Kind::Flag;
    std::function<void()> flag;
    Setter set;
    std::function<void(std::optional<std::string>)> setOptional;
  };
  struct Positional {
    std::string name;
    Setter set;
    std::function<bool(const std::string&)> looksLike;
    bool repeated = false;
    std::size_t atLeast = 0;
  };
  const Entry* Find(const std::string& name) const;
  std::optional<std::string> ParseWords(const std::vector<std::string>& words, bool& help) const;

  std::vector<Entry> entries_;
  std::vector<Positional> words_;
  std::vector<std::function<std::optional<std::string>()>> checks_;
};

// Value readers the tables share: each gives none when the text is not of its kind.
std::optional<float> ParseNumber(const std::string& text);
// "70x100" (or with ×): a width and a height in centimetres, both above 0, given in metres.
std::optional<Platform::Vector2> ParseSize(const std::string& text);

}  // namespace Pelmora::Runner
