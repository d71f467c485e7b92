// The child that bench_startup launches again and again, in the folder of the list to
// start with: "vantoro_startup_harness vantoro" starts the drill as the program does,
// "vantoro_startup_harness bare" an empty Qt window of the same size, "labelled"
// that window with one line of Japanese text. Either way the
// harness writes "painted" to standard output once the window has painted for the first
// time, and ends at once. The drill's start-up message is answered by a timer that looks
// for it every millisecond, standing in for the learner's click.

#include "app/application.h"
#include "app/mainwindow.h"
#include "windowsupport.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// Reports the first paint of the watched window, after the paint is done.
class TFirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            QTimer::singleShot(0, [] {
                const char line[] = "painted\n";
                const ssize_t written = ::write(STDOUT_FILENO, line, sizeof line - 1);
                ::_exit(written == sizeof line - 1 ? 0 : 1);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FSeen = false;
};

} // namespace

int main(int argc, char **argv)
{
    const bool vantoro = argc == 2 && std::strcmp(argv[1], "vantoro") == 0;
    const bool labelled = argc == 2 && std::strcmp(argv[1], "labelled") == 0;
    const bool bare = labelled || (argc == 2 && std::strcmp(argv[1], "bare") == 0);
    if (!vantoro && !bare) {
        std::cerr << "usage: vantoro_startup_harness vantoro|bare|labelled\n";
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TFirstPaint firstPaint;
    // A start-up that hangs must not hang the benchmark.
    const auto giveUp = [] { ::_exit(3); };

    if (bare) {
        QApplication app(argc, argv);
        QTimer::singleShot(30000, giveUp);
        QWidget window;
        window.resize(494, 310);
        // "labelled": the same window with one line of Japanese text in the drill's font,
        // so that it pays for the font system as every window with text does.
        if (labelled) {
            QFont font;
            font.setFamilies({"MS PGothic", "IPAPGothic", "Noto Sans CJK JP", "VL PGothic"});
            font.setPixelSize(12);
            auto *label = new QLabel("Kanji 漢字: 一 二 三", &window);
            label->setFont(font);
            label->move(88, 8);
        }
        window.installEventFilter(&firstPaint);
        window.show();
        return app.exec();
    }

    // As app/main.cpp starts the program.
    TApplication app(argc, argv);
    QTimer::singleShot(30000, giveUp);
    // Looks for the message every millisecond, so that the learner's click costs little.
    TModalWatcher answer(1);
    app.setWindowIcon(QIcon(":/vantoro.svg"));
    TfrmVantoro window;
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
