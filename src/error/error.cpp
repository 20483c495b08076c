/*
 * Builds and searches chains of errors, each holding its cause through a shared pointer.
 */
#include "error/error.hpp"

namespace ruro {

bool Error::Contains(std::string_view text) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->message_.find(text) != std::string::npos) return true;
  }
  return false;
}

Error Error::Wrap(std::string_view phrase, Error cause) {
  Error e;
  e.message_.reserve(phrase.size() + 2 + cause.message_.size());
  e.message_.append(phrase).append(": ").append(cause.message_);
  // Moved only now, because the lines above still read the message of cause.
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

}  // namespace ruro
