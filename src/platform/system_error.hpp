// The one place a system's error number becomes words, so a failure reads the
// same on both systems and wherever it is reported.
#pragma once

#include "error/error.hpp"

namespace ruro::platform {

// The reason an errno value stands for ("No such file or directory"), as an Error.
Error SystemError(int err);

}  // namespace ruro::platform
