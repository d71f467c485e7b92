#include "app/application.h"
#include "app/commandline.h"
#include "app/sessionend.h"

#include <QIcon>

#include <iostream>
#include <string>

using namespace Vantoro::App;

int main(int argc, char *argv[])
{
    // Before the application object: it needs a display, --help and --version do not.
    if (const std::optional<int> status = AnswerCommandLine(argc, argv, std::cout, std::cerr))
        return *status;
    // Before Qt takes its own options out of argv.
    const std::string history = ParseCommandLine(argc, argv).History;
    TApplication app(argc, argv);
    CatchEndOfSession(app);
    app.setWindowIcon(QIcon(":/vantoro.svg"));
    return RunMainWindow(app, history);
}
