// The Bridge turns a call from the page — an operation name and a JSON array of
// positional arguments — into a call of the bound method, and its result into
// JSON. Arguments decode by the records' JSON form; an unknown name, a wrong
// number of arguments or an argument of the wrong type fails without running the
// operation. Bind everything before serving; Call is then safe from any thread.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/gofmt.hpp"
#include "error/error.hpp"
#include "models/json.hpp"

namespace ruro::app {

class Bridge {
 public:
  using Json = models::Json;
  using Handler = std::function<Result<Json>(const Json& args)>;

  // Offers obj.*method to the page as name. Binding a name twice is a programming error.
  template <class Obj, class R, class... Args>
  void Bind(std::string name, Obj& obj, Result<R> (Obj::*method)(Args...)) {
    Add(name, [name, &obj, method](const Json& args) -> Result<Json> {
      return Invoke<R, std::decay_t<Args>...>(name, args, [&](auto&&... decoded) {
        return (obj.*method)(std::forward<decltype(decoded)>(decoded)...);
      });
    });
  }

  // The JSON result of the operation (null for one that returns nothing), or its error.
  Result<Json> Call(std::string_view name, const Json& args) const;

  std::vector<std::string> Names() const;

 private:
  void Add(const std::string& name, Handler handler);

  template <class R, class... Args, class Fn>
  static Result<Json> Invoke(const std::string& name, const Json& args, Fn&& fn) {
    if (!args.is_array()) return Fail(fmt::format("{}: the arguments must be a JSON array", name));
    if (args.size() != sizeof...(Args)) {
      return Fail(fmt::format("{}: expected {} argument(s), got {}", name, sizeof...(Args), args.size()));
    }
    std::tuple<Args...> decoded;
    std::optional<Error> bad;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((bad ? void() : DecodeInto(name, I, args[I], std::get<I>(decoded), bad)), ...);
    }
    (std::index_sequence_for<Args...>{});
    if (bad) return Fail(std::move(*bad));

    if constexpr (std::is_void_v<R>) {
      auto result = std::apply(fn, std::move(decoded));
      if (!result) return Fail(result.error());
      return Json(nullptr);
    } else {
      auto result = std::apply(fn, std::move(decoded));
      if (!result) return Fail(result.error());
      return models::Encode(*result);
    }
  }

  template <class T>
  static void DecodeInto(const std::string& name, std::size_t index, const Json& arg, T& out,
                         std::optional<Error>& bad) {
    auto value = models::Decode<T>(arg);
    if (!value) {
      bad = Error(fmt::format("{}: argument {}: {}", name, index + 1, value.error().message()));
      return;
    }
    out = std::move(*value);
  }

  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace ruro::app
