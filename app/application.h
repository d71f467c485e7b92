#pragma once

#include <QApplication>

#include <string>

class QPoint;
class QRect;
class QWidget;

namespace Vantoro::App {

// The application object. Any exception that leaves an event handler, a timer tick's
// included, is reported here with ReportError and the event loop goes on: the program
// never ends because of an error.
class TApplication : public QApplication {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplication)

public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Creates the main window, shows it unless the session ended while it was starting, and
// runs the event loop: the program's life after its command line. The end of a session
// saves and closes this window. With a history file, each miss and match is appended to
// it.
int RunMainWindow(TApplication &app, const std::string &historyPath = {});

// Where a window whose frame is frame goes so that it lies inside available: moved up and
// left just as far as it reaches past the area's bottom and right edges, never past its
// top and left ones; its size stays. A frame that fits keeps its place.
QPoint PlaceInside(const QRect &frame, const QRect &available);

// Moves a shown window by PlaceInside within its screen's available area.
void KeepOnScreen(QWidget *window);

} // namespace Vantoro::App
