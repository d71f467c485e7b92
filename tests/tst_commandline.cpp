#include "app/commandline.h"
#include "import/commandline.h"
#include "testsupport.h"
#include "vantoro/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cstdio>

using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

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

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answeredWithoutDisplay_data();
    void answeredWithoutDisplay();
    void qtOptionsGoToQt_data();
    void qtOptionsGoToQt();
    void bothProgramsInOneBinary();
    void importerHelpAndManualNameTheSources();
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
    QTest::newRow("history_then_help")
        << QStringList{"--history", "h.tsv", "--help"} << 0 << help << "";
    QTest::newRow("history_joined_then_version")
        << QStringList{"--history=h.tsv", "-v"} << 0 << version << "";
    QTest::newRow("history_without_file") << QStringList{"--history"} << 2 << ""
                                          << "vantoro: option '--history' needs a value\n";
    QTest::newRow("history_empty") << QStringList{"--history="} << 2 << ""
                                   << "vantoro: option '--history' needs a file\n";
    QTest::newRow("history_twice") << QStringList{"--history", "a", "--history", "b"} << 2 << ""
                                   << "vantoro: option '--history' given twice\n";
}

// The real program, started with no display: an answer must come before the window system
// is touched, since Qt ends a program that finds no display.
void TestCommandLine::answeredWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const TRun run = RunProgram(VANTORO_BINARY, args, QString(), {}, WithoutDisplay());
    QCOMPARE(run.Status, status);
    const QString runOut = QString::fromUtf8(run.Out);
    const QString runErr = QString::fromUtf8(run.Err);
    if (out.isEmpty())
        QCOMPARE(runOut, QString());
    else
        QVERIFY2(runOut.startsWith(out), qPrintable(runOut));
    if (err.isEmpty())
        QCOMPARE(runErr, QString());
    else
        QVERIFY2(runErr.startsWith(err), qPrintable(runErr));
    if (status == 2)
        QVERIFY2(runErr.contains("\nUsage: vantoro "), qPrintable(runErr));
    if (out.startsWith("vantoro: a drill"))
        QVERIFY(runOut.contains("Usage: vantoro ") && runOut.contains("vantoro(1)"));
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
    const TRun run = RunProgram(VANTORO_QT_LEFT_BINARY, args, QString(), {}, env);
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QByteArray()); // what Qt left of the command line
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

namespace {

// The items of a section of the manual: the first line after each ".TP", its "\-" as "-".
QStringList ManualItems(const QString &manual, const QString &section)
{
    QStringList items;
    bool inSection = false;
    const QStringList lines = manual.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u".SH "))
            inSection = lines[i] == QStringLiteral(".SH ") + section;
        else if (inSection && lines[i] == u".TP" && i + 1 < lines.size())
            items << QString(lines[i + 1]).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    return items;
}

QSet<QString> Matches(const QStringList &lines, const QRegularExpression &pattern)
{
    QSet<QString> found;
    for (const QString &line : lines)
        for (const QRegularExpressionMatch &match : pattern.globalMatch(line))
            found << match.captured(1);
    return found;
}

} // namespace

// The importer's help and its manual name the sources of its table, in its order, and the
// options the command line takes, no more: a source or option added to one and not the
// others shows here.
void TestCommandLine::importerHelpAndManualNameTheSources()
{
    using namespace Vantoro::Import;
    const QStringList help = QString::fromStdString(Vantoro::Import::UsageText()).split(u'\n');
    QFile file(QStringLiteral(VANTORO_SOURCE_DIR "/import/vantoro-import.1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(file.readAll());

    QStringList sources;
    for (const TSource &source : Sources())
        sources << QString::fromUtf8(source.Name);
    QStringList helpSources;
    static const QRegularExpression Synopsis(
        QStringLiteral("vantoro-import \\[OPTION\\]\\.\\.\\. (\\S+)"));
    for (const QString &line : help)
        if (const QRegularExpressionMatch match = Synopsis.match(line); match.hasMatch())
            helpSources << match.captured(1);
    QCOMPARE(helpSources, sources);
    QStringList manualSources;
    for (const QString &item : ManualItems(manual, QStringLiteral("SOURCES")))
        manualSources << item.section(u' ', 1, 1);
    QCOMPARE(manualSources, sources);

    // The options at the start of the help's lines, and those the manual's items name.
    QSet<QString> helpOptions =
        Matches(help, QRegularExpression(QStringLiteral("^ +(?:-\\w, )?(--[a-z-]+)")));
    const QSet<QString> manualOptions = Matches(ManualItems(manual, QStringLiteral("OPTIONS")),
                                                QRegularExpression(QStringLiteral("(--[a-z-]+)")));
    // The checker's own option is described with the checker.
    QVERIFY(helpOptions.remove(QStringLiteral("--count")));
    QCOMPARE(manualOptions, helpOptions);

    QSet<QString> tableOptions;
    for (const TOption *option : SourceOptions())
        tableOptions << QString::fromUtf8(option->Name);
    for (const TSource &source : Sources())
        for (const TOptionUse &use : source.Options)
            QVERIFY2(tableOptions.contains(QString::fromUtf8(use.Option->Name)),
                     use.Option->Name.data());
    QVERIFY(helpOptions.contains(tableOptions));
    // Every other option listed is one the command line knows.
    for (const QString &option : helpOptions - tableOptions) {
        try {
            ParseCommandLine({option.toStdString(), "x"});
        } catch (const EImportError &error) {
            QVERIFY2(!QString::fromUtf8(error.what()).startsWith(u"unknown option"), error.what());
        }
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
