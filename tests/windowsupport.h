#pragma once

// Fixtures of the window tests: a watcher that answers modal messages, closing the window
// as a learner does, the study set's consistency with the columns, and a test main()
// with the program's own application object.

#include "app/application.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QTimer;

namespace Vantoro::App {
class TfrmVantoro;
}

namespace Vantoro::TestSupport {

struct TSeenMessage {
    QString Kind; // "InfoMessage" or "ErrorMessage"
    QString Title;
    QString Text;
};

// The text a message's label shows, as plain text, lines joined by LF.
QString MessageLabelText(const QLabel *label);

// Watches for modal message windows while it lives; records each one and closes it with
// its OK button (or by the key the test chose).
class TModalWatcher : public QObject {
    Q_OBJECT

public:
    // Looks for an open message every intervalMs milliseconds.
    explicit TModalWatcher(int intervalMs = 5);
    ~TModalWatcher() override;

    QList<TSeenMessage> Seen;
    // Runs while a message is open, before it is closed; tests use it to send ticks.
    std::function<void(QWidget *)> WhileOpen;
    // Closes a message by this key instead of clicking OK (Qt::Key_Escape, Qt::Key_Return).
    int CloseKey = 0;

    int Count(const QString &kind) const;

private:
    void Poll();
    QTimer *FTimer;
};

// Closes the window as a learner does and runs the event loop the way the program does;
// true when closing ended the loop (within a generous bound) and the window is gone.
bool CloseAndEnd(QWidget &window);

// True on a platform where a window cannot be made active, so no key reaches it and no
// position can be set: Wayland gives a client neither (the compositor decides), and a
// headless compositor has no keyboard at all. Keyboard and position cases skip there.
inline bool PlatformHasNoActivation()
{
    return QGuiApplication::platformName().startsWith("wayland");
}

// One tick of the window's blink timer, as the timer itself sends it.
void Tick(QWidget &window);

// What is wrong with the window's study set, or the empty text: the three columns must be
// equally long, every row must show its map's record in that column, every used slot must
// lie in the record set, and CheckBusy must be clear between events.
QString BrokenStudySet(const App::TfrmVantoro &window);

// Test programs run with the program's own application object, so that errors leaving
// event handlers are reported as in the program.
#define VANTORO_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        Vantoro::App::TApplication app(argc, argv);                                                \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

} // namespace Vantoro::TestSupport
