#pragma once

#include "app/messages.h"

#include <QApplication>

#include <exception>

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

// Runs a handler and reports what it throws, so that no exception crosses Qt's own code
// between the handler and the application object.
template <class F> void RunGuarded(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
