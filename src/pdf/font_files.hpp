// The TrueType files of Liberation Sans (regular, bold, italic: Helvetica's widths),
// built into the program so that every system prints documents alike.
#pragma once

#include <string_view>

namespace ruro::pdf {

// Indexed by Style.
extern const std::string_view kLiberationSans[3];

}  // namespace ruro::pdf
