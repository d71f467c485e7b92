/*
 * Checks the text that a list row and a tooltip show. DisplayText is run over bytes in either
 * encoding, with limits of 256 and 4096 characters, and has to give control bytes as visible
 * symbols, undecodable bytes as U+FFFD and an ellipsis after a cut. A sweep then compares the two
 * encodings over the single-byte range. The markup that TipText returns is laid out in a
 * QTextDocument, and the lines that come out are measured.
 */
#include "app/display.h"

#include <QFont>
#include <QFontMetrics>
#include <QTest>
#include <QTextDocument>

using namespace Vantoro::StudyList;
using namespace Vantoro::App;

class TestDisplay : public QObject {
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
    void controlBytesAlikeInBothEncodings();
    void tipText_data();
    void tipText();
};

void TestDisplay::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shiftJis");
    QTest::addColumn<qsizetype>("maxCharacters");
    QTest::addColumn<QString>("shown");

    const qsizetype row = MaxShownCharacters;
    const qsizetype tip = MaxTipCharacters;
    QTest::newRow("utf8") << QByteArray("竹") << false << row << QString("竹");
    QTest::newRow("shiftjis") << QByteArray("\x92\x7C\x83\x7C") << true << row << QString("竹ポ");
    QTest::newRow("lf_visible") << QByteArray("a\nb") << false << row << QString("a\u240Ab");
    QTest::newRow("tab_visible") << QByteArray("a\tb") << false << row << QString("a\u2409b");
    // The length is given because a C string would end at the NUL.
    QTest::newRow("nul_at_end_visible")
        << QByteArray("a\0", 2) << true << row << QString("a\u2400");
    QTest::newRow("bad_shiftjis_byte") << QByteArray("\x80") << true << row << QString("\uFFFD");
    QTest::newRow("shiftjis_lone_lead_byte_at_end")
        << QByteArray("ab\x82") << true << row << QString("ab\uFFFD");
    QTest::newRow("shiftjis_lead_byte_alone")
        << QByteArray("\x82") << true << row << QString("\uFFFD");
    QTest::newRow("shiftjis_word_then_lone_lead_byte")
        << QByteArray("\x92\x7C\x92") << true << row << QString("竹\uFFFD");
    // Control bytes show the same stand-ins in both encodings, though Qt's Shift-JIS
    // converter swaps 1A, 1C and 7F.
    for (const bool sjis : {false, true}) {
        const char *name = sjis ? "shiftjis" : "utf8";
        QTest::addRow("del_%s", name) << QByteArray("a\x7F") << sjis << row << QString("a\u2421");
        QTest::addRow("fs_1c_%s", name) << QByteArray("a\x1C") << sjis << row << QString("a\u241C");
        QTest::addRow("del_beside_kanji_%s", name)
            << (sjis ? QByteArray("\x92\x7C\x7F") : QByteArray("竹\x7F")) << sjis << row
            << QString("竹\u2421");
    }
    // The lead byte does not swallow the control byte: 82 becomes U+FFFD and 7F its own symbol.
    QTest::newRow("shiftjis_lead_byte_before_del")
        << QByteArray("\x82\x7F") << true << row << QString("\uFFFD\u2421");
    // The literal is split because b is a hex digit and would join the escape before it.
    QTest::newRow("shiftjis_lead_byte_before_fs_1c")
        << QByteArray("\x82\x1C" "b") << true << row << QString("\uFFFD\u241Cb");
    // E7 AB opens a three-byte character; its two bytes give two U+FFFD, not one for the whole
    // sequence.
    QTest::newRow("utf8_incomplete_at_end_each_byte")
        << QByteArray("ab\xE7\xAB") << false << row << QString("ab\uFFFD\uFFFD");
    QTest::newRow("exactly_256") << QByteArray(256, 'x') << false << row << QString(256, 'x');
    // The ellipsis comes on top of the limit: 256 characters and then U+2026, 257 in all.
    QTest::newRow("cut_after_256")
        << QByteArray(100000, 'x') << false << row << QString(256, 'x') + "\u2026";
    // This character takes three bytes in UTF-8, so a limit counted in bytes would cut after 85 of
    // them.
    QTest::newRow("cut_counts_characters")
        << QByteArray("竹").repeated(300) << false << row << QString("竹").repeated(256) + "\u2026";
    QTest::newRow("tip_exactly_4096")
        << QByteArray(4096, 'x') << false << tip << QString(4096, 'x');
    QTest::newRow("tip_cut_after_4096_of_a_huge_record")
        << QByteArray(50'000'000, 'x') << false << tip << QString(4096, 'x') + "\u2026";
    QTest::newRow("tip_cut_counts_shiftjis_characters")
        << QByteArray("\x92\x7C").repeated(5000) << true << tip
        << QString("竹").repeated(4096) + "\u2026";
}

void TestDisplay::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shiftJis);
    QFETCH(qsizetype, maxCharacters);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText(std::string_view(bytes.data(), bytes.size()),
                         shiftJis ? TListEncoding::ShiftJis : TListEncoding::Utf8, maxCharacters),
             shown);
}

void TestDisplay::controlBytesAlikeInBothEncodings()
{
    // Covers 5C and 7E too, which some Shift-JIS tables map to a yen sign and an overline.
    for (int b = 0; b < 0x80; ++b) {
        const QByteArray bytes = QByteArray("x") + char(b) + "y";
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        QCOMPARE(DisplayText(view, TListEncoding::ShiftJis),
                 DisplayText(view, TListEncoding::Utf8));
    }
}

void TestDisplay::tipText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("betweenWords"); // every line but the last ends in a blank

    QTest::newRow("words_wrap_between_words")
        << QString("mountain river forest ").repeated(40) << true;
    QTest::newRow("japanese_wraps_between_characters") << QString("山川森").repeated(200) << false;
    QTest::newRow("word_longer_than_a_line_breaks_anywhere") << QString(2000, 'x') << false;
    QTest::newRow("markup_stays_text") << QString("<b>bold</b> &amp; <br> ").repeated(30) << true;
    QTest::newRow("short_text_one_line") << QString("竹 <i>") << true;
}

void TestDisplay::tipText()
{
    QFETCH(QString, text);
    QFETCH(bool, betweenWords);

    QFont font;
    font.setPixelSize(12);
    const int width = 300;
    const QString tip = TipText(text, font, width);
    // Qt shows a tooltip as rich text if this test passes; otherwise the learner would see the
    // tags.
    QVERIFY(Qt::mightBeRichText(tip));

    QTextDocument document;
    document.setHtml(tip);
    const QStringList lines = document.toPlainText().split(u'\n');
    // Wrapping may add line breaks but not drop or change a character, so the joined lines give
    // the text back, blanks and literal tags included.
    QCOMPARE(lines.join(QString()), text);
    const QFontMetrics metrics(font);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A blank at the break may hang past the edge, so it is not measured.
        QVERIFY2(metrics.horizontalAdvance(lines[i].trimmed()) <= width, qPrintable(lines[i]));
        if (betweenWords && i + 1 < lines.size())
            QVERIFY2(lines[i].endsWith(u' '), qPrintable(lines[i]));
    }
    // The long cases have 600 characters or more, too many for one line of 300 pixels; the short
    // one may stay on one.
    if (text.size() > 200)
        QVERIFY(lines.size() > 1);
}

QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
