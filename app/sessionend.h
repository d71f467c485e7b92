#pragma once

// The end of a session with the drill open: SIGTERM, SIGHUP or SIGINT (a logout, a closed
// terminal, Ctrl+C), or the session manager asking the program to save. The settings are
// saved as at a normal close and the program exits 0. A second signal ends the program
// at once, for a close that hangs.

#include <functional>

class QGuiApplication;

namespace Vantoro::App {

// What the end of a session asks of the main window.
struct TSessionWindow {
    std::function<void()> SaveSettings; // the session manager asks the program to save
    std::function<void()> Close;        // every message has been closed
};

// Catches the three signals from now on. The handler only writes the signal's number to
// a pipe; the event loop does the rest.
void CatchEndOfSession(QGuiApplication &app);

// The window the end of a session acts on from now on; an empty one while there is none.
void SetSessionWindow(TSessionWindow window);

// Whether the session is ending: nobody may be there any more to answer a message, so
// messages go to standard error instead and no window is shown.
bool SessionEnding();

} // namespace Vantoro::App
