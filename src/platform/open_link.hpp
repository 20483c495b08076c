// Opening the page's link in the user's default browser.
#pragma once

#include <string>

namespace ruro::platform {

// Asks the desktop to open url; false when no browser could be started.
bool OpenInBrowser(const std::string& url);

}  // namespace ruro::platform
