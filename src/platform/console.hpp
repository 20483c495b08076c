// The console the program's own messages go to. On Windows the program is a
// windowed one, with no console of its own: started from a console it writes
// there, and browser mode opens a console to show its link.
#pragma once

#include <string>

namespace ruro::platform {

// Sends standard output and error that lead nowhere to the console the program
// was started from, if any. Call first in main.
void UseParentConsole();

// Opens a console window with this title where the program has none, so the
// user sees what it prints and can close it to stop the program (the stop
// handler hears that). True when a window was opened.
bool OpenConsole(const std::string& title);

}  // namespace ruro::platform
