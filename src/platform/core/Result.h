#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace Pelmora::Platform {

// The error side of a Result, as it is returned: `return Unexpected("why");`.
template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};
Unexpected(const char*)->Unexpected<std::string>;

template <class T, class E = std::string>
class Result;

template <class R>
inline constexpr bool kIsResult = false;
template <class T, class E>
inline constexpr bool kIsResult<Result<T, E>> = true;

// The way the host layer's fallible calls hand back "a value, or why there is none": either a
// T or an error E (a text a person can read, by default). The member names follow
// std::expected, so the code reads the same once the standard's is available.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // Never from a Result: a Result<bool> would otherwise take a copy of a failed one as a value
  // (its explicit bool still counts for is_constructible).
  template <class U = T>
  requires(!kIsResult<std::remove_cvref_t<U>> && std::is_constructible_v<T, U&&>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
  requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& failure)
      : state_(std::in_place_index<1>, failure.error()) {}
  template <class G>
  requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& failure)
      : state_(std::in_place_index<1>, std::move(failure).error()) {}
  // From a Result of another value, such as an owner of a derived object for a shared base.
  template <class U, class G>
  requires(!std::is_same_v<Result<U, G>, Result> && std::is_constructible_v<T, U&&> &&
           std::is_constructible_v<E, G&&>) explicit(!std::is_convertible_v<U&&, T> || !std::is_convertible_v<G&&, E>)
      Result(Result<U, G>&& other)
      : state_(other.has_value() ? std::variant<T, E>(std::in_place_index<0>, std::move(other).value())
                                 : std::variant<T, E>(std::in_place_index<1>, std::move(other).error())) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Success without a value, or why not.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& failure) : error_(failure.error()) {}
  template <class G>
  requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& failure) : error_(std::move(failure).error()) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace Pelmora::Platform
