/*
 * Holds the program's life from the main window's creation to its exit status. RunMainWindow ties
 * together the optional history file, the window and the session-end callbacks, which hold a
 * reference to the window and so must not outlive it. Exceptions from event handlers end in
 * notify, while the placement functions pull a shown window back inside its screen.
 */
#include "app/application.h"

#include "app/history.h"
#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/sessionend.h"
#include "vantoro/version.h"

#include <QPoint>
#include <QRect>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

namespace Vantoro::App {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(AppTitle);
    setApplicationVersion(VantoroVersion);
    setDesktopFileName("vantoro");
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ReportError(error);
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
    return false;
}

QPoint PlaceInside(const QRect &frame, const QRect &available)
{
    QPoint place = frame.topLeft();
    // With an available area of x 0 to 999, a frame from 900 to 1299 reaches 300 too far and moves
    // to 600. One from 100 to 1299 would land at -200, so it stops at 0 and still overhangs on the
    // right.
    if (frame.right() > available.right())
        place.setX(std::max(available.left(), frame.left() - (frame.right() - available.right())));
    if (frame.bottom() > available.bottom())
        place.setY(std::max(available.top(), frame.top() - (frame.bottom() - available.bottom())));
    return place;
}

void KeepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (screen == nullptr)
        return;
    const QRect frame = window->frameGeometry();
    const QPoint place = PlaceInside(frame, screen->availableGeometry());
    if (place != frame.topLeft())
        window->move(place);
}

int RunMainWindow(TApplication &app, const std::string &historyPath)
{
    // Made before the window and gone after it, so that every event the window tells
    // finds it.
    std::optional<THistoryFile> history;
    if (!historyPath.empty())
        history.emplace(historyPath, std::cerr);
    TfrmVantoro frmVantoro;
    if (history)
        frmVantoro.RecordInto(&*history);
    SetSessionWindow({[&frmVantoro] { RunGuarded([&frmVantoro] { frmVantoro.SaveSettings(); }); },
                      [&frmVantoro] {
                          if (frmVantoro.isVisible())
                              frmVantoro.close();
                      }});
    // Declared after the window, so it runs before the window's destructor on each way out,
    // exceptions included.
    const auto forget = qScopeGuard([] { SetSessionWindow({}); });
    if (SessionEnding()) {
        // The session ended during start-up: save and leave without ever showing it.
        frmVantoro.close();
        return 0;
    }
    frmVantoro.show();
    // Follows show, because Qt does not know the size of the window's frame earlier.
    KeepOnScreen(&frmVantoro);
    const int status = app.exec();
    return SessionEnding() ? 0 : status;
}

} // namespace Vantoro::App
