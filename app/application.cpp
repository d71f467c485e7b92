#include "app/application.h"

#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/sessionend.h"

#include <QScopeGuard>

#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(AppTitle);
    setApplicationVersion("0.9b");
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

int RunMainWindow(TApplication &app)
{
    TfrmVantoro frmVantoro;
    SetSessionWindow({[&frmVantoro] { RunGuarded([&frmVantoro] { frmVantoro.SaveSettings(); }); },
                      [&frmVantoro] {
                          if (frmVantoro.isVisible())
                              frmVantoro.close();
                      }});
    const auto forget = qScopeGuard([] { SetSessionWindow({}); });
    if (SessionEnding()) {
        // The session ended during start-up: save and leave without ever showing it.
        frmVantoro.close();
        return 0;
    }
    frmVantoro.show();
    const int status = app.exec();
    return SessionEnding() ? 0 : status;
}
