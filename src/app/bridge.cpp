/*
 * Keeps the table of bound operations: Add fills it and treats a repeated name as fatal, while
 * Call and Names only read it.
 */
#include "app/bridge.hpp"

namespace ruro::app {

void Bridge::Add(const std::string& name, Handler handler) {
  if (!handlers_.emplace(name, std::move(handler)).second) {
    std::fprintf(stderr, "bridge: operation %s bound twice\n", name.c_str());
    std::abort();
  }
}

Result<Bridge::Json> Bridge::Call(std::string_view name, const Json& args) const {
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) return Fail(fmt::format("unknown operation {}", Quote(name)));
  return it->second(args);
}

// Names come out sorted, since they are copied from an ordered map.
std::vector<std::string> Bridge::Names() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

}  // namespace ruro::app
