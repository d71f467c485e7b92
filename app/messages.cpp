#include "app/messages.h"

#include "app/sessionend.h"
#include "studylist/errors.h"

#include <iostream>
#include <new>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void CentreOnScreen(QWidget *window)
{
    window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
}

} // namespace

void ShowInfoMessage(const QString &text)
{
    if (SessionEnding())
        return; // nobody is there to answer it
    QDialog dialog;
    dialog.setWindowTitle(AppTitle);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setObjectName("InfoMessage");

    auto *label = new QLabel(QString(text).replace("\r\n", "\n"), &dialog);
    label->setObjectName("MessageText");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        label->setMaximumWidth(screen->availableGeometry().width() / 2);

    // A plain button: a dialog button box would look up an icon theme for its "OK".
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    CentreOnScreen(&dialog);
    dialog.exec(); // Esc rejects, Enter presses the default button: both just close it
}

QString ErrorBoxText(const QString &message)
{
    // Byte order on the UTF-8 form: every byte of a non-ASCII character sorts above ".".
    const QByteArray bytes = message.toUtf8();
    if (bytes.isEmpty() || static_cast<unsigned char>(bytes.back()) <= '.')
        return message;
    return message + '.';
}

void ReportError(const QString &message)
{
    if (SessionEnding()) {
        // Nobody may be there to answer a message box.
        std::cerr << AppTitle << ": " << ErrorBoxText(message).toStdString() << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::Critical, AppTitle, ErrorBoxText(message), QMessageBox::Ok);
    box.setObjectName("ErrorMessage");
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ReportError(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error) != nullptr)
        ReportError(QStringLiteral("メモリが足りません"));
    else
        ReportError(QString::fromUtf8(error.what()));
}
