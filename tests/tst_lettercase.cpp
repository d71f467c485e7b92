/*
 * Checks two helpers: a comparison of byte strings that ignores the case of ASCII letters, and a
 * search of a folder for a file name in whatever letter case it has there. Each test takes its
 * rows from the _data slot of the same name. The path rows describe a folder's content as a list
 * of names, which the test creates in a scratch folder before it compares the path it gets back.
 */
#include "base/lettercase.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Vantoro::Base;
using namespace Vantoro::TestSupport;

class TestLetterCase : public QObject {
    Q_OBJECT

private slots:
    void equalIgnoringAsciiCase_data();
    void equalIgnoringAsciiCase();
    void pathFound_data();
    void pathFound();
};

void TestLetterCase::equalIgnoringAsciiCase_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QByteArray("kanjilst.txt") << QByteArray("kanjilst.txt") << true;
    QTest::newRow("upper") << QByteArray("KANJILST.TXT") << QByteArray("kanjilst.txt") << true;
    QTest::newRow("letters_a_and_z") << QByteArray("AZaz") << QByteArray("azAZ") << true;
    // Only the 26 letters fold: '@' and '[' sit beside 'A' and 'Z' in ASCII, '`' and '{'
    // beside 'a' and 'z'.
    QTest::newRow("neighbours_of_upper") << QByteArray("@[") << QByteArray("`{") << false;
    // "Ä" and "ä" in UTF-8: the second bytes, 0x84 and 0xA4, differ by 0x20 just as "A" and "a"
    // do, so a fold applied to every byte would wrongly match them.
    QTest::newRow("non_ascii_letters_kept") << QByteArray("\xC3\x84") << QByteArray("\xC3\xA4")
                                            << false;
    // The first 12 bytes are equal, so only the length tells these apart.
    QTest::newRow("longer") << QByteArray("kanjilst.txt~") << QByteArray("kanjilst.txt")
                            << false;
    QTest::newRow("empty") << QByteArray() << QByteArray() << true;
}

void TestLetterCase::equalIgnoringAsciiCase()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    QCOMPARE(EqualIgnoringAsciiCase(a.toStdString(), b.toStdString()), equal);
    // The other order too, so that the longer text of a row is also the second argument.
    QCOMPARE(EqualIgnoringAsciiCase(b.toStdString(), a.toStdString()), equal);
}

void TestLetterCase::pathFound_data()
{
    // The names in the folder ("->" makes a link to nowhere) and the name found for
    // Vantoro.ini.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("found");
    QTest::newRow("none") << QStringList{} << "Vantoro.ini";
    QTest::newRow("exact") << QStringList{"Vantoro.ini"} << "Vantoro.ini";
    QTest::newRow("upper") << QStringList{"VANTORO.INI"} << "VANTORO.INI";
    // Needs a file system that keeps names differing only in case apart.
    QTest::newRow("exact_beside_other_case") << QStringList{"VANTORO.INI", "Vantoro.ini"}
                                             << "Vantoro.ini";
    // With two candidates and no exact match neither is picked: the name comes back as asked for.
    QTest::newRow("two_other_cases") << QStringList{"VANTORO.INI", "vantoro.ini"}
                                     << "Vantoro.ini";
    QTest::newRow("other_names_only") << QStringList{"Vantoro.ini.bak", "antoro.ini"}
                                      << "Vantoro.ini";
    // A check that follows the link would find nothing there and take VANTORO.INI instead.
    QTest::newRow("dangling_link_is_there") << QStringList{"Vantoro.ini->nowhere", "VANTORO.INI"}
                                            << "Vantoro.ini";
    QTest::newRow("folder_of_that_name") << QStringList{"VANTORO.INI/"} << "VANTORO.INI";
}

void TestLetterCase::pathFound()
{
    QFETCH(QStringList, names);
    QFETCH(QString, found);
    TScratchFolder folder;
    for (const QString &name : names) {
        if (name.contains("->")) {
            const QStringList parts = name.split("->");
            // The target comes first, then the link's own path.
            QVERIFY(QFile::link(parts[1], folder.FilePath(parts[0])));
        } else if (name.endsWith('/')) {
            QVERIFY(QDir(folder.Path()).mkdir(name.chopped(1)));
        } else {
            folder.Write(name, "x");
        }
    }
    const std::string dir = QFile::encodeName(folder.Path()).toStdString();
    QCOMPARE(QString::fromStdString(PathInAnyLetterCase(dir, "Vantoro.ini")),
             folder.Path() + "/" + found);
    // A folder given with its slash must not get a second one.
    QCOMPARE(QString::fromStdString(PathInAnyLetterCase(dir + "/", "Vantoro.ini")),
             folder.Path() + "/" + found);
}

QTEST_GUILESS_MAIN(TestLetterCase)
#include "tst_lettercase.moc"
