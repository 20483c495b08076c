// Opening the page's link in the user's default browser.
#pragma once

#include <string>

#include "error/error.hpp"

namespace ruro::platform {

// Asks the desktop to open url; fails when no browser could be started.
Result<void> OpenInBrowser(const std::string& url);

}  // namespace ruro::platform
