#include "app/application.h"
#include "app/mainwindow.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    app.setWindowIcon(QIcon(":/vantoro.svg"));
    TfrmVantoro window;
    window.show();
    return app.exec();
}
