#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/htmltext.h"
#include "import/kanjidic.h"
#include "import/kvtml.h"
#include "import/table.h"
#include "import/textdecode.h"
#include "importsupport.h"
#include "studylist/kanjilist.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <string>

using namespace Vantoro::StudyList;
using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// What a converter gives, as one text to compare: each card with its line, the notes,
// and the count of what it left out.
QString Outcome(const TImportResult &result)
{
    QStringList lines;
    for (const TImportCard &card : result.Cards)
        lines << QStringLiteral("%1: %2|%3|%4")
                     .arg(card.Line)
                     .arg(card.Field[0], card.Field[1], card.Field[2]);
    return lines.join(u'\n') + QStringLiteral("\n--\n") + Joined(result.Notes) +
           QStringLiteral("\n-- left out %1").arg(result.LeftOut);
}

// The lines of a text as an independent reading of the rule gives them: LF, CR LF and a
// lone CR each end a line, and a line end as the last bytes makes no extra line.
std::vector<std::string> ModelLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

} // namespace

class TestKvtml : public QObject {
    Q_OBJECT

private slots:
    void kvtml_data();
    void kvtml();
    void kvtmlErrors_data();
    void kvtmlErrors();
    void identifiersAfterEntries_data();
    void identifiersAfterEntries();
    void malformedAfterItsCardsWritesNothing();
    void longTextsMadePlain_data();
    void longTextsMadePlain();
    void byteLines();
    void crLines_data();
    void crLines();
};

void TestKvtml::kvtml_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("note");      // part of the notes; null: none
    QTest::addColumn<qint64>("incomplete"); // cards written without the reading they lack

    const QString two = Identifier(0, "Japanese") + Identifier(1, "English");
    const QString three = two + Identifier(2, "Meaning");
    QTest::newRow("two_translations_reading_from_pronunciation")
        << Kvtml(two, Entry({"山", "mountain"}, {"やま"}) + Entry({" 川 ", "river"}) +
                          Entry({"", "no kanji"}))
        << QStringList() << TCards{{"山", "やま", "mountain"}, {"川", "", "river"}}
        << QStringLiteral("two translations") << qint64(0);
    QTest::newRow("three_translations_by_identifier")
        << Kvtml(three, Entry({"山", "やま", "mountain"}, {"サン"}) +
                            Entry({"川", "かわ", "river &amp; stream"}))
        << QStringList() << TCards{{"山", "やま", "mountain"}, {"川", "かわ", "river & stream"}}
        << QString() << qint64(0);
    QTest::newRow("columns_choose_and_dash_leaves_empty")
        << Kvtml(three, Entry({"mountain", "やま", "山"})) << QStringList{"--columns", "2,-,0"}
        << TCards{{"山", "", "mountain"}} << QString() << qint64(0);
    // Children of an entry other than its translations are passed over, and the
    // translations after them still count.
    QTest::newRow("entry_with_comment_and_unknown_children")
        << Kvtml(two, QStringLiteral("\n<entry id=\"0\"><comment>c <b>x</b></comment><image/>"
                                     "<translation id=\"0\"><comment>n</comment><text>山</text>"
                                     "</translation><translation id=\"1\"><text>mountain</text>"
                                     "</translation></entry>") +
                          Entry({"川", "river"}))
        << QStringList() << TCards{{"山", "", "mountain"}, {"川", "", "river"}} << QString()
        << qint64(2);
    QTest::newRow("translation_given_twice_in_an_entry_uses_the_first")
        << Kvtml(two, QStringLiteral("\n<entry id=\"0\"><translation id=\"0\"><text>山</text>"
                                     "</translation><translation id=\"0\"><text>岳</text>"
                                     "</translation><translation id=\"1\"><text>mountain</text>"
                                     "</translation></entry>"))
        << QStringList() << TCards{{"山", "", "mountain"}} << QString() << qint64(1);
    // Read as two translations, the same one would give both the kanji and the meaning.
    QTest::newRow("identifier_declared_twice")
        << Kvtml(Identifier(0, "Japanese") + Identifier(0, "Japanese"), Entry({"a"}))
        << QStringList() << TCards{{"a", "", ""}}
        << QStringLiteral("the identifier 0 is declared again; the first, on line 5, is used")
        << qint64(1);
    QTest::newRow("one_translation_kanji_only")
        << Kvtml(Identifier(0, "Words"), Entry({"山"}) + Entry({"川"})) << QStringList()
        << TCards{{"山", "", ""}, {"川", "", ""}} << QStringLiteral("one translation") << qint64(2);

    // Markup escaped in a text, as elements in it, or in a pronunciation: plain text, as
    // a table's or a deck's field gives it.
    QTest::newRow("markup_in_texts_is_plain_text")
        << Kvtml(two, Entry({"&lt;b&gt;森&lt;/b&gt;", "forest&lt;br&gt;woods &amp;amp; trees"},
                            {"<![CDATA[<i>もり</i>]]>"}) +
                          QStringLiteral("\n<entry id=\"1\"><translation id=\"0\"><text><b>川"
                                         "</b></text><pronunciation><span>かわ</span>"
                                         "</pronunciation></translation><translation id=\"1\">"
                                         "<text>river<br/>stream</text></translation></entry>"))
        << QStringList()
        << TCards{{"森", "もり", "forest woods & trees"}, {"川", "かわ", "river stream"}}
        << QStringLiteral("two translations") << qint64(0);
    // No reading anywhere: one note for the file, and every card with a kanji counted; an
    // entry without a kanji is no card and is not counted.
    QTest::newRow("no_pronunciations_said_once")
        << Kvtml(two, Entry({"山", "mountain"}) + Entry({"", "no kanji"}) + Entry({"川", "river"}))
        << QStringList() << TCards{{"山", "", "mountain"}, {"川", "", "river"}}
        << QStringLiteral("0: no entry has a pronunciation of \"Japanese\" (0): the 2 cards are "
                          "written without a reading; --columns K,R,M takes it from a "
                          "translation's text")
        << qint64(2);
    QTest::newRow("reading_translation_never_given")
        << Kvtml(three, Entry({"山", "", "mountain"})) << QStringList()
        << TCards{{"山", "", "mountain"}}
        << QStringLiteral("0: no entry has a text of \"English\" (1): the card is written "
                          "without a reading")
        << qint64(1);
    // Identifiers are found by number among many: the first of one declared again, and
    // those --columns names at either end of the list.
    QString many;
    for (int id = 0; id < 1000; ++id)
        many += Identifier(id, QStringLiteral("L%1").arg(id));
    QTest::newRow("identifier_declared_again_among_many")
        << Kvtml(many + Identifier(17, "again"),
                 QStringLiteral("\n<entry id=\"0\"><translation id=\"999\"><text>山</text>"
                                "</translation><translation id=\"17\"><text>mountain</text>"
                                "</translation><translation id=\"0\"><text>やま</text>"
                                "</translation></entry>"))
        << QStringList{"--columns", "999,0,17"} << TCards{{"山", "やま", "mountain"}}
        << QStringLiteral("the identifier 17 is declared again; the first, on line 5, is used")
        << qint64(0);
}

void TestKvtml::kvtml()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(TCards, cards);
    QFETCH(QString, note);
    QFETCH(qint64, incomplete);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"kvtml", "in.kvtml"} + arguments));
    const TImportResult result = ConvertKvtml(View(bytes), request.OptionsAs<TKvtmlOptions>());
    const TCardList list = WriteCardList(result.Cards, {});
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::Utf8), cards);
    QCOMPARE(result.Incomplete, incomplete);
    QCOMPARE(result.LeftOut, 0);
    QCOMPARE(Joined(result.Notes).count(QStringLiteral("written without a reading")),
             incomplete > 0 ? 1 : 0);
    // The line of an entry is where it begins, for the notes.
    QCOMPARE(result.Cards.front().Line, 7);
    if (!note.isNull())
        QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    else
        QVERIFY2(!Joined(result.Notes).contains(u"again"), qPrintable(Joined(result.Notes)));
}

void TestKvtml::kvtmlErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("kvtml_1") << QByteArray("<?xml version=\"1.0\"?>\n<kvtml encoding=\"UTF-8\">"
                                           "<e><o>山</o><t>mountain</t></e></kvtml>\n")
                             << QStringList() << QStringLiteral("a KVTML 1 file");
    QTest::newRow("not_well_formed")
        << QByteArray("<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\">\n<entries>\n"
                      "<entry><translation id=\"0\"><text>山</txt>")
        << QStringList() << QStringLiteral("line 4, column 40: not well-formed XML");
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
    // Past the first kilobytes, which the reader decodes at once: the place is still the
    // byte's own, and that of the end tag that does not match.
    QString entries;
    for (int i = 0; i < 600; ++i)
        entries += Entry({"山", "やま", "mountain"});
    QTest::newRow("not_well_formed_far_into_the_file")
        << Kvtml(Identifier(0, "J") + Identifier(1, "R") + Identifier(2, "E"),
                 entries + QStringLiteral("\n<entry><translation id=\"0\"><text>川</txt>"))
        << QStringList() << QStringLiteral("line 607, column 40: not well-formed XML");
    QByteArray farLatin1 = Kvtml(identifiers, entries + Entry({"Bär"}));
    farLatin1.replace("B\xC3\xA4r", "B\xE4r");
    QTest::newRow("latin1_byte_far_into_a_utf8_file")
        << farLatin1 << QStringList()
        << QStringLiteral("line 607, column 42: not well-formed XML: the byte 0xE4 is not UTF-8");
    QByteArray declared = latin1;
    declared.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    QTest::newRow("latin1_byte_in_latin1_file_is_no_error_but_no_kvtml")
        << declared << QStringList{"--columns", "0,1,2"}
        << QStringLiteral("no translation with the identifier 1 (the file has 0)");
}

void TestKvtml::kvtmlErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"kvtml", "in.kvtml"} + arguments));
    try {
        ConvertKvtml(View(bytes), request.OptionsAs<TKvtmlOptions>());
        QFAIL("no error");
    } catch (const EImportError &raised) {
        QVERIFY2(QString::fromUtf8(raised.what()).contains(error), raised.what());
    }
}

// The identifiers may come after the entries, or some before and some after: each entry's
// card is made from the translations that all of them choose, as if they came first.
void TestKvtml::identifiersAfterEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("cards"); // "LINE: kanji|reading|meaning"
    QTest::addColumn<QString>("note");      // part of the notes; null: none

    const auto kvtml = [](const QString &body) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvtml "
                              "version=\"2.0\">%1\n</kvtml>\n")
            .arg(body)
            .toUtf8();
    };
    const auto identifiers = [](const QString &declared) {
        return QStringLiteral("\n<identifiers>%1</identifiers>").arg(declared);
    };
    const auto entries = [](const QString &entries) {
        return QStringLiteral("\n<entries>%1</entries>").arg(entries);
    };
    const QString three = Identifier(0, "J") + Identifier(1, "R") + Identifier(2, "E");
    const QString mountain = Entry({"山", "やま", "mountain"}, {"サン"});
    const QString river = Entry({"川", "かわ", "river"});

    QTest::newRow("three_after_the_entries")
        << kvtml(entries(mountain + river) + identifiers(three)) << QStringList()
        << QStringList{"4: 山|やま|mountain", "5: 川|かわ|river"} << QString();
    // Two before the entries choose the reading from a pronunciation; the third, after
    // them, makes it three translations, chosen by number.
    QTest::newRow("third_declared_after_the_entries")
        << kvtml(identifiers(Identifier(0, "J") + Identifier(1, "R")) + entries(mountain + river) +
                 identifiers(Identifier(2, "E")))
        << QStringList() << QStringList{"5: 山|やま|mountain", "6: 川|かわ|river"} << QString();
    QTest::newRow("columns_name_one_declared_after_the_entries")
        << kvtml(identifiers(three) + entries(mountain + river) +
                 identifiers(Identifier(5, "late")) +
                 entries(QStringLiteral("\n<entry><translation id=\"5\"><text>谷</text>"
                                        "</translation></entry>")))
        << QStringList{"--columns", "5,1,-"} << QStringList{"5: |やま|", "6: |かわ|", "9: 谷||"}
        << QStringLiteral("0: no entry has a text of \"R\" (1): the card is written without a "
                          "reading");
    // The entries before the identifiers and those after them keep their order.
    QTest::newRow("entries_on_both_sides_of_the_identifiers")
        << kvtml(entries(mountain) + identifiers(three) + entries(river)) << QStringList()
        << QStringList{"4: 山|やま|mountain", "7: 川|かわ|river"} << QString();
    QTest::newRow("translation_given_twice_before_the_identifiers")
        << kvtml(entries(QStringLiteral("\n<entry><translation id=\"0\"><text>山</text>"
                                        "</translation><translation id=\"0\"><text>岳</text>"
                                        "<pronunciation>たけ</pronunciation></translation>"
                                        "</entry>")) +
                 identifiers(Identifier(0, "J")))
        << QStringList() << QStringList{"4: 山||"}
        << QStringLiteral("0: no entry has a pronunciation of \"J\" (0): the card is written "
                          "without a reading");
    QTest::newRow("declared_again_after_the_entries")
        << kvtml(identifiers(three) + entries(river) + identifiers(Identifier(1, "again")))
        << QStringList() << QStringList{"5: 川|かわ|river"}
        << QStringLiteral("6: the identifier 1 is declared again; the first, on line 3, is used");
}

void TestKvtml::identifiersAfterEntries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, cards);
    QFETCH(QString, note);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"kvtml", "in.kvtml"} + arguments));
    const TImportResult result = ConvertKvtml(View(bytes), request.OptionsAs<TKvtmlOptions>());
    QStringList made;
    for (const TImportCard &card : result.Cards)
        made << QStringLiteral("%1: %2|%3|%4")
                    .arg(card.Line)
                    .arg(card.Field[0], card.Field[1], card.Field[2]);
    QCOMPARE(made, cards);
    if (!note.isNull())
        QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    else
        QVERIFY2(Joined(result.Notes).isEmpty(), qPrintable(Joined(result.Notes)));
}

// The cards of the entries before a fault at the end of the file are made as they are
// read; the fault still leaves no list, and the old one stays.
void TestKvtml::malformedAfterItsCardsWritesNothing()
{
    QTemporaryDir folder;
    const QString input = folder.filePath("in.kvtml"), output = folder.filePath("out.txt");
    QByteArray bytes = Kvtml(Identifier(0, "J") + Identifier(1, "R") + Identifier(2, "E"),
                             Entry({"山", "やま", "mountain"}) + Entry({"川", "かわ", "river"}));
    bytes.replace("</entries>", "</entries><lessons>");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QFile old(output);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old list\n") == 9);
    old.close();

    const TRun run = RunInProcess({"kvtml", input, "-o", output, "--force"});
    QCOMPARE(run.Status, 2);
    QVERIFY2(run.Err.contains("not well-formed XML"), run.Err.constData());
    QVERIFY2(!run.Err.contains("written"), run.Err.constData());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old list\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"in.kvtml", "out.txt"}));
}

// A text far longer than the stretches it is made plain in gives what the whole text made
// plain at once gives, whatever tags, comments, entities and blanks lie at the cuts.
void TestKvtml::longTextsMadePlain_data()
{
    QTest::addColumn<QStringList>("pieces"); // of markup; "<i>" and "<br/>": elements
    QTest::addColumn<int>("seed");           // 0: the pieces one after the other

    const QStringList words{"a", "word ", "山", "😀", "x4"};
    QTest::newRow("words_and_elements") << words + QStringList{"<i>", "<br/>", " "} << 1;
    QTest::newRow("escaped_tags") << words + QStringList{"<b>", "</b>", "<br>", "<p>",
                                                         " ",   "\n",   "<",    ">"}
                                  << 2;
    QTest::newRow("comments_and_unclosed_tags")
        << words + QStringList{"<!--", "-->", "<a", "<", ">", "-", "!", "<i>"} << 3;
    QTest::newRow("entities") << words + QStringList{"&",    ";",        "#",      "&amp;",
                                                     "&lt;", "&#x65E5;", "&nbsp;", "&eacute"}
                              << 4;
    QTest::newRow("blanks") << QStringList{" ", "\u3000", "\n", "\t", "<br/>", "<br>", "a"} << 5;
    QTest::newRow("a_tag_that_never_closes") << QStringList{"a", "b ", "<a", "<!--", "&"} << 6;
    // A tag that begins just before where the first stretch ends (after the two blanks the
    // text begins with).
    QTest::newRow("tag_open_at_a_cut")
        << QStringList{QString(65'532, u'a'), "<a", "> b", QString(65'536, u'c')} << 0;
    // A comment that holds a ">" and ends where the first stretch does.
    QTest::newRow("comment_with_a_close_at_a_cut")
        << QStringList{QString(65'524, u'a'), "<!-- > -->", "b", QString(65'536, u'c')} << 0;
}

void TestKvtml::longTextsMadePlain()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, seed);

    QRandomGenerator random(static_cast<quint32>(seed));
    QString markup, xml;
    for (qsizetype next = 0; seed != 0 ? markup.size() < 300'000 : next < pieces.size();) {
        const QString piece =
            pieces[seed != 0 ? random.bounded(static_cast<int>(pieces.size())) : next++];
        if (piece == u"<i>") {
            markup += QStringLiteral("<i>x</i>");
            xml += QStringLiteral("<i>x</i>");
        } else if (piece == u"<br/>") {
            markup += QStringLiteral("<br></br>");
            xml += piece;
        } else {
            markup += piece;
            xml += piece.toHtmlEscaped().replace(u'"', QStringLiteral("\""));
        }
    }
    const QByteArray bytes =
        Kvtml(Identifier(0, "J") + Identifier(1, "R") + Identifier(2, "E"),
              QStringLiteral("\n<entry><translation id=\"0\"><text>山</text></translation>"
                             "<translation id=\"2\"><text>  %1 </text></translation></entry>")
                  .arg(xml));
    const TImportResult result = ConvertKvtml(View(bytes), {});
    QCOMPARE(result.Cards.size(), std::size_t(1));
    const QString expected = HtmlToPlainText(QStringLiteral("  %1 ").arg(markup)).trimmed();
    QVERIFY(result.Cards[0].Field[2] == expected);
    QVERIFY(result.Cards[0].HadText[2]);
}

// Every text of up to eight bytes of "a", CR and LF is cut into the lines of the model.
void TestKvtml::byteLines()
{
    const std::string alphabet = "a\r\n";
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0, length = 0; length < 8; ++length) {
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i)
            for (const char c : alphabet)
                texts.push_back(texts[i] + c);
        begin = end;
    }
    for (const std::string &text : texts) {
        std::vector<std::string> lines;
        for (const std::string_view line : ByteLines(text))
            lines.emplace_back(line);
        QVERIFY2(lines == ModelLines(text), QByteArray::fromStdString(text).toPercentEncoding());
    }
}

// A source whose lines end in CR alone, as old Mac files do, gives what the same source
// with LF or CR LF line ends gives: the same cards on the same lines, the same notes.
void TestKvtml::crLines_data()
{
    QTest::addColumn<QByteArray>("bytes"); // with LF line ends
    QTest::addColumn<bool>("kanjidic");    // else a table
    QTest::addColumn<int>("encoding");     // a TInputEncoding

    const int autoDetected = static_cast<int>(TInputEncoding::Auto);
    // A blank line, a quoted field across a line end, a byte that is not UTF-8, and a last
    // line without an end.
    QByteArray table = QStringLiteral("山\tやま\tmountain\n\n川\t\"か\nわ\"\triver\n"
                                      "#\t\t\n森\tもり\tforest")
                           .toUtf8();
    table.replace('#', '\xff');
    QTest::newRow("table_utf8") << table << false << autoDetected;
    QTest::newRow("table_shift_jis")
        << Encoded(QStringLiteral("#separator:tab\n山\tやま\tmountain\n川\tかわ\triver\n"),
                   "Windows-31J")
        << false << static_cast<int>(TInputEncoding::ShiftJis);
    QByteArray utf16 = Encoded(QStringLiteral("山\tやま\tmountain\n川\tかわ\triver\n"), "UTF-16LE");
    QTest::newRow("table_utf16") << utf16 << false << autoDetected;
    const QString kanjidic =
        QStringLiteral("# KANJIDIC\n山 3B33 U5c71 G1 サン やま {mountain}\n\n"
                       "山山 {x}\n川 406E セン かわ {river}\n森 3F39 もり {forest}");
    QByteArray eucJp = Encoded(kanjidic, "EUC-JP");
    eucJp.insert(eucJp.indexOf("\n\n") + 1, "\xb0 3021 {broken}\n");
    QTest::newRow("kanjidic_euc_jp_bytes")
        << eucJp << true << static_cast<int>(TInputEncoding::EucJp);
    QTest::newRow("kanjidic_utf8_decoded")
        << kanjidic.toUtf8() << true << static_cast<int>(TInputEncoding::Utf8);
}

void TestKvtml::crLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, kanjidic);
    QFETCH(int, encoding);

    const auto convert = [&](const QByteArray &text) {
        if (kanjidic) {
            TKanjidicOptions options;
            options.Encoding = static_cast<TInputEncoding>(encoding);
            return Outcome(ConvertKanjidic(View(text), options));
        }
        TTableOptions options;
        options.Encoding = static_cast<TInputEncoding>(encoding);
        return Outcome(ConvertTable(View(text), options));
    };
    const bool utf16 = bytes.contains('\0'); // no other text holds a zero byte
    const QByteArray lf = utf16 ? QByteArray("\n\0", 2) : QByteArray("\n");
    const QByteArray cr = utf16 ? QByteArray("\r\0", 2) : QByteArray("\r");
    const QByteArray crLf = utf16 ? QByteArray("\r\0\n\0", 4) : QByteArray("\r\n");
    const QString expected = convert(bytes);
    QVERIFY2(!expected.startsWith(u'\n'), qPrintable(expected)); // it gives cards
    QCOMPARE(convert(QByteArray(bytes).replace(lf, cr)), expected);
    QCOMPARE(convert(QByteArray(bytes).replace(lf, crLf)), expected);
}

QTEST_GUILESS_MAIN(TestKvtml)
#include "tst_kvtml.moc"
