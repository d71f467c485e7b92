#pragma once

// The end of a session with the drill open: SIGTERM, SIGHUP or SIGINT (a logout, a closed
// terminal, Ctrl+C), or the session manager asking the program to save. The settings are
// saved as at a normal close and the program exits 0. A second signal ends the program
// at once, for a close that hangs.

class TApplication;
class TfrmVantoro;

// Catches the three signals from now on. The handler only writes the signal's number to
// a pipe; the event loop does the rest.
void CatchEndOfSession(TApplication &app);

// Whether the session is ending: nobody may be there any more to answer a message, so
// messages go to standard error instead and no window is shown.
bool SessionEnding();

// Creates the main window, shows it unless the session ended while it was starting, and
// runs the event loop: the program's life after its command line.
int RunMainWindow(TApplication &app);
