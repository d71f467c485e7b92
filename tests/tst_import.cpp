/*
 * Feeds documents held in memory to the KVTML converter and checks the cards, notes and errors
 * that come out. Kvtml, Identifier and Entry put a document together with a fixed layout, so that
 * the rows can name exact lines and columns. Each row's arguments go through the command line
 * parser, and the options from it go with the bytes into ConvertKvtml. Good input is written out
 * as a list and read back before it is compared; bad input has to raise an EImportError whose text
 * holds the expected part.
 */
#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/kvtml.h"
#include "importsupport.h"

#include <QTest>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

QByteArray Kvtml(const QString &identifiers, const QString &entries)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE kvtml PUBLIC \"kvtml2.dtd\" "
                          "\"http://edu.kde.org/kvtml/kvtml2.dtd\">\n"
                          "<kvtml version=\"2.0\">\n"
                          "<information><title>Test</title></information>\n"
                          "<identifiers>%1</identifiers>\n"
                          "<entries>%2</entries>\n"
                          "</kvtml>\n")
        .arg(identifiers, entries)
        .toUtf8();
}

// The name goes into the XML as it is, so a caller has to escape markup characters itself.
QString Identifier(int id, const QString &name)
{
    return QStringLiteral("<identifier id=\"%1\"><name>%2</name><locale>xx</locale></identifier>")
        .arg(id)
        .arg(name);
}

// The position in texts becomes the id of the translation: {"山", "mountain"} gives the ids 0 and
// 1. Texts go in unescaped, so a row that wants an ampersand writes the XML entity.
QString Entry(const QStringList &texts, const QStringList &pronunciations = {})
{
    QString entry = QStringLiteral("\n<entry id=\"0\">");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        entry += QStringLiteral("<translation id=\"%1\"><text>%2</text>").arg(i).arg(texts[i]);
        // There may be fewer pronunciations than texts, and an empty one leaves the element out,
        // so a row can give a pronunciation to a later translation alone.
        if (i < pronunciations.size() && !pronunciations[i].isEmpty())
            entry += QStringLiteral("<pronunciation>%1</pronunciation>").arg(pronunciations[i]);
        entry += QStringLiteral("</translation>");
    }
    return entry + QStringLiteral("</entry>");
}

} // namespace

// Qt Test runs each slot once for every row of the slot with the same name and _data. The column
// names there have to match those that QFETCH asks for.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    void kvtml_data();
    void kvtml();
    void kvtmlErrors_data();
    void kvtmlErrors();
};

void TestImport::kvtml_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("note"); // part of the notes; null: none

    const QString two = Identifier(0, "Japanese") + Identifier(1, "English");
    const QString three = two + Identifier(2, "Meaning");
    // With two translations none is left for the reading, so it comes from the pronunciation of
    // the first. The blanks around 川 are trimmed, and the entry with an empty kanji gives no card.
    QTest::newRow("two_translations_reading_from_pronunciation")
        << Kvtml(two, Entry({"山", "mountain"}, {"やま"}) + Entry({" 川 ", "river"}) +
                          Entry({"", "no kanji"}))
        << QStringList() << TCards{{"山", "やま", "mountain"}, {"川", "", "river"}}
        << QStringLiteral("two translations");
    // Here the second translation is the reading, so the pronunciation サン of the first is not
    // used.
    QTest::newRow("three_translations_by_identifier")
        << Kvtml(three, Entry({"山", "やま", "mountain"}, {"サン"}) +
                            Entry({"川", "かわ", "river &amp; stream"}))
        << QStringList() << TCards{{"山", "やま", "mountain"}, {"川", "かわ", "river & stream"}}
        << QString();
    // The columns stand for kanji, reading and meaning: 2 takes 山, the dash leaves the reading
    // empty although translation 1 has やま, and 0 takes mountain.
    QTest::newRow("columns_choose_and_dash_leaves_empty")
        << Kvtml(three, Entry({"mountain", "やま", "山"})) << QStringList{"--columns", "2,-,0"}
        << TCards{{"山", "", "mountain"}} << QString();
    // Children of an entry other than its translations are passed over, and the
    // translations after them still count.
    QTest::newRow("entry_with_comment_and_unknown_children")
        << Kvtml(two, QStringLiteral("\n<entry id=\"0\"><comment>c <b>x</b></comment><image/>"
                                     "<translation id=\"0\"><comment>n</comment><text>山</text>"
                                     "</translation><translation id=\"1\"><text>mountain</text>"
                                     "</translation></entry>") +
                          Entry({"川", "river"}))
        << QStringList() << TCards{{"山", "", "mountain"}, {"川", "", "river"}} << QString();
    QTest::newRow("translation_given_twice_in_an_entry_uses_the_first")
        << Kvtml(two, QStringLiteral("\n<entry id=\"0\"><translation id=\"0\"><text>山</text>"
                                     "</translation><translation id=\"0\"><text>岳</text>"
                                     "</translation><translation id=\"1\"><text>mountain</text>"
                                     "</translation></entry>"))
        << QStringList() << TCards{{"山", "", "mountain"}} << QString();
    // Read as two translations, the same one would give both the kanji and the meaning.
    QTest::newRow("identifier_declared_twice")
        << Kvtml(Identifier(0, "Japanese") + Identifier(0, "Japanese"), Entry({"a"}))
        << QStringList() << TCards{{"a", "", ""}}
        << QStringLiteral("the identifier 0 is declared again; the first, on line 5, is used");
    QTest::newRow("one_translation_kanji_only")
        << Kvtml(Identifier(0, "Words"), Entry({"山"}) + Entry({"川"})) << QStringList()
        << TCards{{"山", "", ""}, {"川", "", ""}} << QStringLiteral("one translation");
}

void TestImport::kvtml()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(TCards, cards);
    QFETCH(QString, note);

    // The name in.kvtml only fills the place of the input; what is converted is the bytes of the
    // row.
    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"kvtml", "in.kvtml"} + arguments));
    const TImportResult result = ConvertKvtml(View(bytes), request.OptionsAs<TKvtmlOptions>());
    const TCardList list = WriteCardList(result.Cards, {});
    // Comparing after a round trip through the written list covers the writer as well as the
    // converter.
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::Utf8), cards);
    // The line of an entry is where it begins, for the notes.
    QCOMPARE(result.Cards.front().Line, 7);
    // A row with a null note must give no note of a repeated declaration; any other note is let
    // through.
    if (!note.isNull())
        QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    else
        QVERIFY2(!Joined(result.Notes).contains(u"again"), qPrintable(Joined(result.Notes)));
}

void TestImport::kvtmlErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("kvtml_1") << QByteArray("<?xml version=\"1.0\"?>\n<kvtml encoding=\"UTF-8\">"
                                           "<e><o>山</o><t>mountain</t></e></kvtml>\n")
                             << QStringList() << QStringLiteral("a KVTML 1 file");
    // The column counts characters, not bytes, up to the end of the wrong tag: <entry> 7,
    // <translation id="0"> 20, <text> 6, 山 1 and </txt> 6 make 40.
    QTest::newRow("not_well_formed")
        << QByteArray("<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\">\n<entries>\n"
                      "<entry><translation id=\"0\"><text>山</txt>")
        << QStringList() << QStringLiteral("line 4, column 40: not well-formed XML");
    // The first four lines take 183 bytes and <identifiers> 13 more, so the cut at 200 falls four
    // bytes into the first <identifier> tag.
    QTest::newRow("cut_short") << Kvtml(Identifier(0, "Japanese"), Entry({"山"})).left(200)
                               << QStringList() << QStringLiteral("not well-formed XML");
    QTest::newRow("empty_file") << QByteArray() << QStringList()
                                << QStringLiteral("line 1, column 0: not well-formed XML");
    QTest::newRow("not_kvtml") << QByteArray("<html><body/></html>") << QStringList()
                               << QStringLiteral("not a KVTML file: its first element is <html>");
    QTest::newRow("no_such_identifier")
        << Kvtml(Identifier(0, "Japanese") + Identifier(1, "English"), Entry({"山", "mountain"}))
        << QStringList{"--columns", "0,1,5"}
        << QStringLiteral("no translation with the identifier 5 (the file has 0, 1)");
    // Collected by recursion, the text of 100 000 nested elements overflowed the stack.
    const QString identifiers = Identifier(0, "Japanese");
    QTest::newRow("nested_deep_in_a_text_never_closed")
        << Kvtml(identifiers, QStringLiteral("\n<entry id=\"0\"><translation id=\"0\"><text>\n") +
                                  QStringLiteral("<b>").repeated(100000))
        << QStringList() << QStringLiteral("line 8: elements nested more than 100 deep");
    // This document is well formed, so the depth is its only fault: 120 levels against a limit of
    // 100, which thus holds for skipped elements too.
    QTest::newRow("nested_deep_in_a_skipped_element")
        << Kvtml(identifiers, QStringLiteral("\n<entry id=\"0\"><comment>\n\n") +
                                  QStringLiteral("<i>").repeated(120) +
                                  QStringLiteral("</i>").repeated(120) +
                                  QStringLiteral("</comment></entry>"))
        << QStringList() << QStringLiteral("line 9: elements nested more than 100 deep");
    // A Latin-1 "ä" on line 8 of a UTF-8 file: the reader alone names line 1.
    QByteArray latin1 = Kvtml(identifiers, Entry({"山"}) + Entry({"Bär"}));
    latin1.replace("B\xC3\xA4r", "B\xE4r");
    QTest::newRow("latin1_byte_in_utf8_file")
        << latin1 << QStringList()
        << QStringLiteral("line 8, column 42: not well-formed XML: the byte 0xE4 is not UTF-8");
    QByteArray declared = latin1;
    // In ISO-8859-1 the same byte is a valid ä. The expected error is about the columns, which
    // shows that the reader got past the byte.
    declared.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    QTest::newRow("latin1_byte_in_latin1_file_is_no_error_but_no_kvtml")
        << declared << QStringList{"--columns", "0,1,2"}
        << QStringLiteral("no translation with the identifier 1 (the file has 0)");
}

void TestImport::kvtmlErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    // Parsed outside the try, so that an error in the arguments is not taken for the one the row
    // expects.
    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"kvtml", "in.kvtml"} + arguments));
    try {
        ConvertKvtml(View(bytes), request.OptionsAs<TKvtmlOptions>());
        QFAIL("no error");
    } catch (const EImportError &raised) {
        QVERIFY2(QString::fromUtf8(raised.what()).contains(error), raised.what());
    }
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
