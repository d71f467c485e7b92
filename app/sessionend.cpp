#include "app/sessionend.h"

#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace Vantoro::App {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

int SignalPipe[2] = {-1, -1};
bool Ending = false;
// The signals and the session manager are the process's: so is the window they end.
TSessionWindow Window;

extern "C" void OnEndSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

void Catch(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : EndSignals)
        ::sigaction(signal, &action, nullptr);
}

// Runs from the event loop once a signal has come: closes every open message (the
// handler that opened it goes on as if it had been answered), then the main window.
void EndSession()
{
    Ending = true;
    // The next signal takes its default action: it ends the program at once.
    Catch(SIG_DFL);
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // Once the loops of the messages have ended; a window not shown yet is closed by
    // RunMainWindow instead.
    QTimer::singleShot(0, qApp, [] {
        if (Window.Close)
            Window.Close();
    });
}

} // namespace

void CatchEndOfSession(QGuiApplication &app)
{
    if (SignalPipe[0] < 0 && ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without a pipe the signals keep their default action
    auto *notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char byte;
        while (::read(SignalPipe[0], &byte, 1) > 0) {
        }
        if (!Ending)
            EndSession();
    });
    Catch(OnEndSignal);

    // A session that ends with the drill open asks it to save first; the session may
    // still be cancelled, so the program goes on.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) {
        if (!Window.SaveSettings)
            return;
        const bool wasEnding = Ending;
        Ending = true; // no message: the desktop may be gone by the time it opens
        Window.SaveSettings();
        Ending = wasEnding;
    });
}

bool SessionEnding()
{
    return Ending;
}

void SetSessionWindow(TSessionWindow window)
{
    Window = std::move(window);
}

} // namespace Vantoro::App
