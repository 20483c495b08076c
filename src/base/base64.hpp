// Base64 (RFC 4648, standard alphabet): how bytes travel inside the page's JSON calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruro::base64 {

// The padded encoding of bytes.
std::string Encode(std::string_view bytes);

// The bytes of text, padded or not; nullopt when text holds anything else.
std::optional<std::string> Decode(std::string_view text);

}  // namespace ruro::base64
