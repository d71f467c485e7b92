#include "app/commandline.h"
#include "import/commandline.h"
#include "vantoro/version.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace Vantoro::App;

namespace {

// The environment of a machine without a display: the program must not need one to
// answer its command line.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    return env;
}

struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

TRun Run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    TRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answeredWithoutDisplay_data();
    void answeredWithoutDisplay();
    void qtOptionsGoToQt_data();
    void qtOptionsGoToQt();
    void bothProgramsInOneBinary();
};

void TestCommandLine::answeredWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // how standard output starts; empty: nothing at all
    QTest::addColumn<QString>("err"); // the same for standard error

    const QString help = "vantoro: a drill for learning kanji.";
    const QString version = QStringLiteral("vantoro %1\n").arg(VantoroVersion);
    QTest::newRow("help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("help_short") << QStringList{"-h"} << 0 << help << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("version_short") << QStringList{"-v"} << 0 << version << "";
    QTest::newRow("version_after_qt_options")
        << QStringList{"-style", "Fusion", "--reverse", "-v"} << 0 << version << "";
    QTest::newRow("first_answer_wins") << QStringList{"-v", "--help"} << 0 << version << "";
    QTest::newRow("unknown_option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "vantoro: unknown option '--frobnicate'\n";
    QTest::newRow("unknown_short_option") << QStringList{"-x"} << 2 << ""
                                          << "vantoro: unknown option '-x'\n";
    QTest::newRow("double_dash_alone") << QStringList{"--"} << 2 << ""
                                       << "vantoro: unknown option '--'\n";
    QTest::newRow("stray_argument") << QStringList{"kanjilst.txt"} << 2 << ""
                                    << "vantoro: unexpected argument 'kanjilst.txt'\n";
    QTest::newRow("stray_after_help") << QStringList{"--help", "more"} << 2 << ""
                                      << "vantoro: unexpected argument 'more'\n";
    QTest::newRow("lone_dash") << QStringList{"-"} << 2 << ""
                               << "vantoro: unexpected argument '-'\n";
    QTest::newRow("empty_argument") << QStringList{""} << 2 << ""
                                    << "vantoro: unexpected argument ''\n";
    QTest::newRow("qt_option_without_value") << QStringList{"-platform"} << 2 << ""
                                             << "vantoro: option '-platform' needs a value\n";
}

// The real program, started with no display: an answer must come before the window system
// is touched, since Qt ends a program that finds no display.
void TestCommandLine::answeredWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const TRun run = Run(VANTORO_BINARY, args, WithoutDisplay());
    QCOMPARE(run.Status, status);
    if (out.isEmpty())
        QCOMPARE(run.Out, QString());
    else
        QVERIFY2(run.Out.startsWith(out), qPrintable(run.Out));
    if (err.isEmpty())
        QCOMPARE(run.Err, QString());
    else
        QVERIFY2(run.Err.startsWith(err), qPrintable(run.Err));
    if (status == 2)
        QVERIFY2(run.Err.contains("\nUsage: vantoro "), qPrintable(run.Err));
    if (out.startsWith("vantoro: a drill"))
        QVERIFY(run.Out.contains("Usage: vantoro ") && run.Out.contains("vantoro(1)"));
}

void TestCommandLine::qtOptionsGoToQt_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("platform") << QStringList{"-platform", "offscreen"};
    QTest::newRow("platform_double_dash") << QStringList{"--platform", "offscreen"};
    QTest::newRow("style") << QStringList{"-style", "Fusion"};
    QTest::newRow("style_joined") << QStringList{"-style=Fusion"};
    QTest::newRow("style_joined_double_dash") << QStringList{"--style=Fusion"};
    QTest::newRow("stylesheet") << QStringList{"-stylesheet", "/dev/null"};
    QTest::newRow("stylesheet_joined") << QStringList{"-stylesheet=/dev/null"};
    QTest::newRow("flags") << QStringList{"-reverse", "-widgetcount", "-testability"};
    QTest::newRow("first_window") << QStringList{
        "-qwindowgeometry", "400x300+10+10", "-qwindowtitle", "Cards", "-qwindowicon", "vantoro"};
    QTest::newRow("plugins_and_theme") << QStringList{
        "-platformpluginpath", "/nonexistent", "-platformtheme", "none", "-plugin", "none"};
    QTest::newRow("session") << QStringList{"-session", "1234_5678"};
}

// Every option the command line leaves to Qt is taken by Qt: one that Qt did not know
// would be silently ignored. The X11 platform's own options are not taken on the
// offscreen platform, so they are not here.
void TestCommandLine::qtOptionsGoToQt()
{
    QFETCH(QStringList, args);

    QList<QByteArray> bytes{"vantoro"};
    for (const QString &arg : args)
        bytes << arg.toUtf8();
    QList<const char *> argv;
    for (const QByteArray &arg : bytes)
        argv << arg.constData();
    QCOMPARE(ParseCommandLine(int(argv.size()), argv.constData()).Action,
             TCommandLine::TAction::Run);

    QProcessEnvironment env = WithoutDisplay();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const TRun run = Run(VANTORO_QT_LEFT_BINARY, args, env);
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QString()); // what Qt left of the command line
}

// The window's and the importer's command lines each have their own usage text under the
// same name; both link into one program and each answers for its own program.
void TestCommandLine::bothProgramsInOneBinary()
{
    const QString window = QString::fromStdString(Vantoro::App::UsageText());
    const QString importer = QString::fromStdString(Vantoro::Import::UsageText());
    QVERIFY2(window.startsWith("Usage: vantoro [-h | --help]"), qPrintable(window));
    QVERIFY2(importer.startsWith("Usage: vantoro-import [OPTION]..."), qPrintable(importer));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
