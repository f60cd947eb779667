/*
 * Turns a command line into calls of setters that the command registered beforehand. The builder
 * methods fill three lists, options, words and checks, and return the table so that calls can be
 * chained; Help and ParseWords read the same option entries, so the usage text follows what is
 * parsed. Setters run as their words are read, so an earlier one has already acted when a later
 * word fails. Parse turns the result into printed text and an exit status.
 */
#include "runner/Arguments.h"

#include <charconv>
#include <ostream>

namespace Pelmora::Runner {

OptionTable& OptionTable::Flag(std::string name, std::string help, std::function<void()> set) {
  entries_.push_back({std::move(name), {}, std::move(help), Kind::Flag, std::move(set), {}, {}});
  return *this;
}

OptionTable& OptionTable::Value(std::string name, std::string value, std::string help, Setter set) {
  entries_.push_back({std::move(name), std::move(value), std::move(help), Kind::Value, {}, std::move(set), {}});
  return *this;
}

OptionTable& OptionTable::OptionalValue(std::string name, std::string value, std::string help,
                                        std::function<void(std::optional<std::string>)> set) {
  entries_.push_back({std::move(name), std::move(value), std::move(help), Kind::OptionalValue, {}, {}, std::move(set)});
  return *this;
}

OptionTable& OptionTable::Word(std::string name, Setter set, std::function<bool(const std::string&)> looksLike) {
  words_.push_back({std::move(name), std::move(set), std::move(looksLike)});
  return *this;
}

OptionTable& OptionTable::Words(std::string name, Setter set, std::size_t atLeast) {
  words_.push_back({std::move(name), std::move(set), {}, true, atLeast});
  return *this;
}

OptionTable& OptionTable::Check(std::function<std::optional<std::string>()> check) {
  checks_.push_back(std::move(check));
  return *this;
}

std::string OptionTable::Help() const {
  constexpr std::size_t kColumn = 22;
  std::string text;
  for (const Entry& entry : entries_) {
    std::string head = "  " + entry.name;
    if (entry.kind == Kind::Value) head += " " + entry.value;
    if (entry.kind == Kind::OptionalValue) head += " [" + entry.value + "]";
    // Help starts at column 22: "  --shop URL" has 12 characters and gets 10 spaces. A head of 21
    // or more gets a single space, so its help follows directly.
    head += head.size() + 1 < kColumn ? std::string(kColumn - head.size(), ' ') : std::string(" ");
    // Further lines of the help line up under the first.
    std::string help;
    for (char c : entry.help) {
      help += c;
      if (c == '\n') help += std::string(kColumn, ' ');
    }
    text += head + help + "\n";
  }
  text += std::string("  --help") + std::string(kColumn - 8, ' ') + "this text\n";
  return text;
}

const OptionTable::Entry* OptionTable::Find(const std::string& name) const {
  for (const Entry& entry : entries_)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::optional<std::string> OptionTable::ParseWords(const std::vector<std::string>& words, bool& help) const {
  std::size_t nextWord = 0;
  std::size_t repeats = 0;
  bool optionsEnded = false;
  // A single word moves nextWord on; a repeated one does not, so it takes all words that follow
  // and entries after it are not reached.
  auto takeWord = [&](const std::string& word) -> std::optional<std::string> {
    if (nextWord >= words_.size()) return "unexpected word " + word + ".";
    if (words_[nextWord].repeated) {
      ++repeats;
      return words_[nextWord].set(word);
    }
    return words_[nextWord++].set(word);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      if (auto problem = takeWord(word)) return problem;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Help ends the reading at once, so missing words and checks are not reported; a problem in an
    // earlier word still comes first.
    if (word == "--help" || word == "-h") {
      help = true;
      return std::nullopt;
    }
    const auto equals = word.find('=');
    // Without '=', find gives npos and substr takes the whole word. The first '=' splits, so
    // "--a=b=c" gives the name "--a" and the value "b=c".
    const std::string name = word.substr(0, equals);
    std::optional<std::string> inlineValue;
    if (equals != std::string::npos) inlineValue = word.substr(equals + 1);
    const Entry* entry = Find(name);
    if (!entry) return "unknown option " + name + ".";
    switch (entry->kind) {
      case Kind::Flag:
        if (inlineValue) return name + " takes no value.";
        entry->flag();
        break;
      case Kind::Value: {
        if (!inlineValue) {
          if (i + 1 >= words.size()) return name + " needs " + entry->value + ".";
          // The next word is taken whatever it starts with, so a value such as -5 or even --help
          // lands here; ++i keeps the loop from reading it again.
          inlineValue = words[++i];
        }
        if (auto problem = entry->set(*inlineValue)) return name + " " + *problem;
        break;
      }
      case Kind::OptionalValue: {
        if (!inlineValue && i + 1 < words.size()) {
          const std::string& next = words[i + 1];
          const bool isOption = !next.empty() && next[0] == '-';
          // A word still due with no looksLike claims the next word; then only "--name=VALUE"
          // gives this option a value.
          const bool meantForAWord =
              nextWord < words_.size() && (!words_[nextWord].looksLike || words_[nextWord].looksLike(next));
          if (!isOption && !meantForAWord) inlineValue = words[++i];
        }
        entry->setOptional(inlineValue);
        break;
      }
    }
  }
  // Testing the next due word is enough, since words are filled in order. A repeated entry is met
  // once repeats reaches atLeast, so atLeast 0 makes it optional.
  if (nextWord < words_.size() && !(words_[nextWord].repeated && repeats >= words_[nextWord].atLeast))
    return "a " + words_[nextWord].name + " is needed.";
  for (const auto& check : checks_)
    if (auto problem = check()) return problem;
  return std::nullopt;
}

std::optional<int> OptionTable::Parse(const std::vector<std::string>& words, const std::string& usage,
                                      std::ostream& out, std::ostream& err) const {
  bool help = false;
  if (auto problem = ParseWords(words, help)) {
    err << "pelmora: " << *problem << "\n" << usage;
    return 2;
  }
  if (help) {
    out << usage;
    return 0;
  }
  return std::nullopt;
}

std::optional<int> OptionTable::Parse(int argc, char** argv, const std::string& usage, std::ostream& out,
                                      std::ostream& err) const {
  return Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), usage, out, err);
}

std::optional<float> ParseNumber(const std::string& text) {
  float value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "60cm" stops at the c and gives none.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Platform::Vector2> ParseSize(const std::string& text) {
  for (const std::string separator : {"x", "X", "\u00d7"}) {
    const auto at = text.find(separator);
    if (at == std::string::npos) continue;
    // The separator's own size is skipped, as the × sign takes more than one byte in UTF-8.
    // "70x100" gives 0.7 by 1.0.
    const auto width = ParseNumber(text.substr(0, at)), height = ParseNumber(text.substr(at + separator.size()));
    // Written as !(> 0) so that NaN, which from_chars can read, is refused as well.
    if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
    return Platform::Vector2{*width / 100.0f, *height / 100.0f};
  }
  return std::nullopt;
}

}  // namespace Pelmora::Runner
