// Fuzz builds only. Debian 12's clang 14 compiles with libstdc++ 12, whose <expected>
// is empty under clang 14 (it needs C++20 conditionally trivial special members), so
// the fuzz build force-includes this stand-in: just the part of std::expected that the
// fuzzed code uses, on top of std::variant. The real thing is used everywhere else.
#pragma once

#include <expected>

#if !defined(__cpp_lib_expected)

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace std {

// Wraps an error so that a failure can be told from a value, even when T and E are the same type.
template <class E>
class unexpected {
 public:
  // Without the first condition this template would also take a non-const unexpected and try to
  // build E from it instead of copying.
  template <class G = E>
  requires(!is_same_v<remove_cvref_t<G>, unexpected> &&
           is_constructible_v<E, G>) constexpr explicit unexpected(G&& e)
      : error_(std::forward<G>(e)) {}

  constexpr E& error() & { return error_; }
  constexpr const E& error() const& { return error_; }
  constexpr E&& error() && { return std::move(error_); }

 private:
  E error_;
};

// Deduces E from the argument. It is taken by value, so a string literal gives const char* rather
// than an array type.
template <class E>
unexpected(E) -> unexpected<E>;

// Holds either the value at variant index 0 or the error at index 1. Access goes by index, not
// type, so T and E may be the same.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  constexpr expected() requires is_default_constructible_v<T> : v_(in_place_index<0>) {}

  // Implicit, so a function can return a plain T. The constraint leaves copies and moves of
  // expected to their own constructors.
  template <class U = T>
  requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
           is_constructible_v<T, U>) constexpr expected(U&& v)
      : v_(in_place_index<0>, std::forward<U>(v)) {}

  // G may differ from E: an unexpected<const char*> converts here to an expected whose error is a
  // string.
  template <class G>
  constexpr expected(const unexpected<G>& e) : v_(in_place_index<1>, e.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& e) : v_(in_place_index<1>, std::move(e).error()) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // The caller must have checked has_value(): on an error get_if gives null, and dereferencing it
  // is undefined.
  constexpr T& operator*() & { return *get_if<0>(&v_); }
  constexpr const T& operator*() const& { return *get_if<0>(&v_); }
  constexpr T&& operator*() && { return std::move(*get_if<0>(&v_)); }
  constexpr T* operator->() { return get_if<0>(&v_); }
  constexpr const T* operator->() const { return get_if<0>(&v_); }

  // Aborts on an error instead of throwing. The comma expression gives both arms the same type, a
  // reference to T.
  constexpr T& value() & { return has_value() ? **this : (abort(), **this); }
  constexpr const T& value() const& { return has_value() ? **this : (abort(), **this); }

  constexpr E& error() & { return *get_if<1>(&v_); }
  constexpr const E& error() const& { return *get_if<1>(&v_); }
  constexpr E&& error() && { return std::move(*get_if<1>(&v_)); }

 private:
  variant<T, E> v_;
};

// A variant cannot hold void, so success is simply the absence of an error, and a
// default-constructed object is a success.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& e) : error_(e.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& e) : error_(std::move(e).error()) {}

  constexpr bool has_value() const noexcept { return !error_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}

  // Valid only when has_value() is false; otherwise the optional is empty.
  constexpr E& error() & { return *error_; }
  constexpr const E& error() const& { return *error_; }
  constexpr E&& error() && { return std::move(*error_); }

 private:
  optional<E> error_;
};

}  // namespace std

#endif
