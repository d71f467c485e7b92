#include "app/application.h"

#include "app/messages.h"
#include "vantoro/version.h"

#include <exception>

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
