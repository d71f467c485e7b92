// The table source: delimited formats, encodings and marks, the separator it guesses,
// and the lines it leaves out that are in another encoding than the file's or in none.

#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/kanjidic.h"
#include "import/table.h"
#include "importsupport.h"

#include <QTest>

#include <algorithm>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

// Feeds small delimited files, given as bytes in the code, to the table converter and checks the
// cards, counts and notes that come out. Qt Test calls each test slot once for every row that the
// slot of the same name with _data has added. A row's arguments go through ParseCommandLine, its
// bytes through the converter, and the cards through WriteCardList and ReadBack, so what is
// compared is what a written list holds. The tests share no state. The column names and types in a
// _data slot must match the QFETCH lines of its test.
class TestTable : public QObject {
    Q_OBJECT

private slots:
    void tableFormats_data();
    void tableFormats();
    void separatorGuess_data();
    void separatorGuess();
    void rowsHeadersAndRefusals_data();
    void rowsHeadersAndRefusals();
    void otherEncodingLines_data();
    void otherEncodingLines();
    void undecodableLines_data();
    void undecodableLines();
};

// Rows for files that convert without losing a line: the test asks for a count of 0 left out from
// both the converter and the writer. A case that drops a line belongs in one of the other tables.
void TestTable::tableFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<TCards>("cards");
    // How many rows the writer reports as having no kanji. They are counted apart from the lines
    // left out.
    QTest::addColumn<int>("empty");

    // The expected cards of the rows that differ only in separator, line end, header or encoding,
    // so that any difference in the result comes from the format.
    const TCards mountainRiver{{"山", "やま", "mountain"}, {"川", "かわ", "river"}};
    QTest::newRow("tsv") << QByteArray("山\tやま\tmountain\n川\tかわ\triver\n") << QStringList()
                         << mountainRiver << 0;
    // A separator inside quotes is part of the field, and a doubled quote inside quotes stands for
    // one: "the ""river""" is read as the "river".
    QTest::newRow("csv_quotes_separators_doubled_quotes")
        << QByteArray("\"山\",\"やま\",\"mountain, hill\"\n川,かわ,\"the \"\"river\"\"\"\n")
        << QStringList()
        << TCards{{"山", "やま", "mountain, hill"}, {"川", "かわ", "the \"river\""}} << 0;
    // The line break inside the quotes doesn't end the record. CR LF together become one blank,
    // which gives "high mountain", while the tab within the reading is still there when the list
    // is read back.
    QTest::newRow("tsv_quoted_tab_and_line_break_replaced")
        << QByteArray("山\t\"や\tま\"\t\"high\r\nmountain\"\n川\tかわ\triver\n")
        << QStringList{"--replace"}
        << TCards{{"山", "や\tま", "high mountain"}, {"川", "かわ", "river"}} << 0;
    // The last line has no line end and is a row all the same.
    QTest::newRow("semicolon") << QByteArray("山;やま;mountain\n川;かわ;river") << QStringList()
                               << mountainRiver << 0;
    // The quotes end after 山 but the field goes on to the next comma, so the x is joined to it and
    // gives 山x.
    QTest::newRow("text_after_closing_quote_kept")
        << QByteArray("\"山\"x,やま,m\n") << QStringList() << TCards{{"山x", "やま", "m"}} << 0;
    // No later quote closes the one before やま. The first line is then cut at its commas with the
    // quote kept as text, and the second line stays a card of its own instead of being swallowed
    // by the open field.
    QTest::newRow("unclosed_quote_read_as_a_character")
        << QByteArray("山,\"やま,mountain\n川,かわ,river\n") << QStringList{"--separator", "comma"}
        << TCards{{"山", "\"やま", "mountain"}, {"川", "かわ", "river"}} << 0;
    // Tags and the comment go, and a break, a closing div and a no-break space next to each other
    // leave a single blank. Hexadecimal 5C71 is decimal 23665, so both numeric references give 山.
    // A bare "<", "&c" and an unknown entity stay as they were written.
    QTest::newRow("html_to_plain_text")
        << QByteArray("山\t<b>やま</b>\t<div>mountain<br>hill</div>&nbsp;&amp;&#x5C71;&#23665; "
                      "<!-- c -->a < b &c &bogus;<br />\n")
        << QStringList() << TCards{{"山", "やま", "mountain hill &山山 a < b &c &bogus;"}} << 0;
    // The html line switches the conversion off, so tags and entities come through untouched. The
    // lines that start with # make no cards, the deck line included.
    QTest::newRow("comment_lines_separator_and_plain_text")
        << QByteArray("#separator:Comma\n#html:false\n#deck:Kanji\n山,やま,<b>&amp;</b>\n")
        << QStringList() << TCards{{"山", "やま", "<b>&amp;</b>"}} << 0;
    // The three places of --columns are kanji, reading and meaning: kanji from column 3, no
    // reading, meaning from column 1. Column 2 is used by none and is dropped. A bare --header
    // takes off one line.
    QTest::newRow("header_and_columns")
        << QByteArray("meaning,notes,kanji\nmountain,x,山\nriver,y,川\n")
        << QStringList{"--header", "--columns", "3,-,1"}
        << TCards{{"山", "", "mountain"}, {"川", "", "river"}} << 0;
    // The two counted rows are the blank line and the line whose first field is only a blank,
    // though that one has a meaning. The last row has kanji and no more, so it is a card with two
    // empty fields.
    QTest::newRow("missing_columns_empty_and_blank_rows_counted")
        << QByteArray("山\tやま\n\n \t\tno kanji\n川\r\n") << QStringList{"--separator", "tab"}
        << TCards{{"山", "やま", ""}, {"川", "", ""}} << 2;
    // Blanks beyond ASCII at a field's ends go as QString::trimmed() takes them off: an
    // em space and a thin space end in a byte of an odd low bit.
    QTest::newRow("unicode_blanks_trimmed")
        << QStringLiteral("\u3000山\tやま\u2003\tmountain\u2009\u00A0\n").toUtf8() << QStringList()
        << TCards{{"山", "やま", "mountain"}} << 0;
    // A U+FEFF at a field's end goes with the blanks there: the list would drop it and
    // keep the blank beside it.
    QTest::newRow("byte_order_marks_at_field_ends_trimmed")
        << QStringLiteral("山\t\uFEFF やま \t mountain\uFEFF\n").toUtf8() << QStringList()
        << TCards{{"山", "やま", "mountain"}} << 0;
    QTest::newRow("cr_lf_and_cr_line_ends") << QByteArray("山\tやま\tmountain\r\n川\tかわ\triver\r")
                                            << QStringList() << mountainRiver << 0;
    QTest::newRow("utf8_bom") << QByteArray("\xEF\xBB\xBF山\tやま\tmountain\n川\tかわ\triver")
                              << QStringList() << mountainRiver << 0;
    const QString text = QStringLiteral("山\tやま\tmountain\r\n川\tかわ\triver\r\n");
    // The mark is put in front by hand; the rows without a mark further down use the same encoded
    // text as it is.
    QTest::newRow("utf16le_bom") << QByteArray("\xFF\xFE") + Encoded(text, "UTF-16LE")
                                 << QStringList() << mountainRiver << 0;
    QTest::newRow("utf16be_bom") << QByteArray("\xFE\xFF") + Encoded(text, "UTF-16BE")
                                 << QStringList() << mountainRiver << 0;
    // Without a mark the zero byte of each ASCII character shows the order.
    QTest::newRow("utf16le_without_bom")
        << Encoded(text, "UTF-16LE") << QStringList() << mountainRiver << 0;
    QTest::newRow("utf16be_without_bom")
        << Encoded(text, "UTF-16BE") << QStringList() << mountainRiver << 0;
    // A line between two others ends where its own line end is.
    QTest::newRow("utf16le_three_lines")
        << QByteArray("\xFF\xFE") +
               Encoded(QStringLiteral("山\tやま\tmountain\n川\tかわ\triver\n谷\tたに\tvalley\n"),
                       "UTF-16LE")
        << QStringList() << TCards{mountainRiver[0], mountainRiver[1], {"谷", "たに", "valley"}}
        << 0;
    // The option names no byte order and the bytes have no mark, so the order still has to be
    // found from the text, here big-endian.
    QTest::newRow("utf16be_chosen_without_bom")
        << Encoded(text, "UTF-16BE") << QStringList{"--input-encoding", "utf-16"} << mountainRiver
        << 0;
    // An entity is decoded once: "&amp;c" gives "&c" and is not looked at again, and the unknown
    // "&nosuch;" stays. The fields are parted by real tab characters in the literal, so an editor
    // that turns tabs into spaces would break this row.
    QTest::newRow("named_html_entities")
        << QByteArray(
               "山	やま	caf&eacute; &hellip; &mdash; &Omega;&thetasym; &amp;c&nosuch;\n")
        << QStringList() << TCards{{"山", "やま", "café … — Ωϑ &c&nosuch;"}} << 0;
    // The number after --header is how many lines to skip, here the title and the column names.
    // The title has a comma of its own and would be cut into 2 fields where the rows have 3.
    QTest::newRow("header_lines")
        << QByteArray("Kanji deck, 2024\nkanji,reading,meaning\n山,やま,mountain\n川,かわ,river\n")
        << QStringList{"--header", "2"} << mountainRiver << 0;
    // The same option with its number after an equals sign in one argument, where the row before
    // passes the number as an argument of its own.
    QTest::newRow("header_lines_with_equals")
        << QByteArray("deck\nkanji\tmeaning\n山\tやま\tmountain\n川\tかわ\triver\n")
        << QStringList{"--header=2"} << mountainRiver << 0;
    // Each record opens a quote that only the next line closes, and the last is never
    // closed: every line is read alone with its quotes as characters.
    QTest::newRow("records_that_reopen_quotes")
        << QByteArray("a\",\"\na\",\"\na\",\"\nb,c,d\n") << QStringList{"--separator", "comma"}
        << TCards{{"a\"", "\"", ""}, {"a\"", "\"", ""}, {"a\"", "\"", ""}, {"b", "c", "d"}} << 0;
    // 竹 is 92 7C and ポ 83 7C: the second byte is the byte of "|" and of no separator here.
    const TCards bamboo{{"竹", "たけ", "bamboo"}, {"ポ", "ぽ", "po"}};
    const QByteArray shiftJis =
        Encoded(QStringLiteral("竹,たけ,bamboo\nポ,ぽ,po\n"), "Windows-31J");
    QTest::newRow("shift_jis_found") << shiftJis << QStringList() << bamboo << 0;
    QTest::newRow("shift_jis_chosen")
        << shiftJis << QStringList{"--input-encoding", "shift-jis"} << bamboo << 0;
}

// Takes each row the whole way from the command line to a written list and back. This test hands
// the parsed write options to the writer, which --replace needs; the other tests write with the
// defaults.
void TestTable::tableFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(TCards, cards);
    QFETCH(int, empty);

    // The name in.txt only fills the place of the file on the command line. What is converted are
    // the bytes of the row.
    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"table", "in.txt"} + arguments));
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    // The converter's own count of lines left out; the writer's count is checked at the end.
    // Comparing both shows on which side a line was lost.
    QCOMPARE(result.LeftOut, 0);
    const TCardList list = WriteCardList(result.Cards, request.Write);
    // No row here asks for another output encoding, so the list is read as UTF-8.
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::Utf8), cards);
    QCOMPARE(list.Empty, empty);
    QCOMPARE(list.LeftOut, 0);
}

// Rows for how the separator is found. Each expects either a note and a first card or, with an
// empty first card, an error that contains the note's text.
void TestTable::separatorGuess_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("note");      // what the learner is told; null: nothing
    QTest::addColumn<QStringList>("first"); // the first card; empty: the error of note

    // Tab cuts both lines into 3 fields, while comma cuts them into 2 and 3, so the commas belong
    // to the meanings.
    QTest::newRow("tab_with_commas_in_meanings")
        << QByteArray("山\tやま\tmountain, hill\n川\tかわ\triver, stream, creek\n") << QStringList()
        << QStringLiteral("separator: tab, guessed") << QStringList{"山", "やま", "mountain, hill"};
    // The guess has to honour quotes: counting every comma would give 4 and 5 fields, but with the
    // quoted ones set aside both lines have 3.
    QTest::newRow("comma_with_quoted_commas_in_meanings")
        << QByteArray("山,やま,\"mountain, hill\"\n川,かわ,\"river, stream, creek\"\n")
        << QStringList() << QStringLiteral("separator: comma, guessed")
        << QStringList{"山", "やま", "mountain, hill"};
    QTest::newRow("comma_with_quoted_meanings_after_a_header")
        << QByteArray("Kanji,Reading,Meaning\n山,やま,\"mountain, hill\"\n川,かわ,river\n")
        << QStringList{"--header"} << QStringLiteral("separator: comma, guessed")
        << QStringList{"山", "やま", "mountain, hill"};
    // Both separators cut evenly here, semicolon into 3 fields on each line and comma into 2, and
    // the one with more fields is expected.
    QTest::newRow("semicolon_with_commas_in_meanings")
        << QByteArray("山;やま;mountain, hill\n川;かわ;river, stream\n") << QStringList()
        << QStringLiteral("separator: semicolon, guessed")
        << QStringList{"山", "やま", "mountain, hill"};
    // The mirror of the row before, 3 fields by comma against 2 by semicolon, so a fixed order of
    // preference can't satisfy both. The blank line between the rows doesn't disturb the count.
    QTest::newRow("comma_with_semicolons_in_meanings")
        << QByteArray("山,やま,mountain; hill\n\n川,かわ,river; stream\n") << QStringList()
        << QStringLiteral("separator: comma, guessed")
        << QStringList{"山", "やま", "mountain; hill"};
    // The file's own line settles the separator, so the comma in "山,x" stays inside the kanji
    // field. The columns line is no card either.
    QTest::newRow("separator_line_of_the_file")
        << QByteArray("#separator:semicolon\n#columns:a;b;c\n山,x;やま;m\n") << QStringList()
        << QStringLiteral("separator: semicolon, as the file's #separator line says")
        << QStringList{"山,x", "やま", "m"};
    // The option wins over the file's line, which leaves the tab inside the meaning. The null note
    // makes the test check that no note speaks of a separator.
    QTest::newRow("option_over_the_file_and_no_note")
        << QByteArray("#separator:tab\n山,やま,m\t2\n") << QStringList{"--separator", "comma"}
        << QString() << QStringList{"山", "やま", "m\t2"};
    // With the separator given there is nothing to guess, so a file of one column is accepted. The
    // same bytes without the option are refused further down.
    QTest::newRow("one_column_with_the_separator_given")
        << QByteArray("山\n川\n") << QStringList{"--separator", "tab"} << QString()
        << QStringList{"山", "", ""};
    // In the expected notes the number before the colon is the first line that the note is about.
    QTest::newRow("title_line_before_comma_rows")
        << QByteArray("Kanji deck\n山,やま,mountain\n川,かわ,river\n") << QStringList()
        << QStringLiteral("1: line 1 before the first row: no comma in it")
        << QStringList{"山", "やま", "mountain"};
    QTest::newRow("title_lines_before_tab_rows_with_commas")
        << QByteArray("Kanji deck\n\nby a learner\n山\tやま\tmountain, hill\n川\tかわ\triver\n")
        << QStringList() << QStringLiteral("1: lines 1, 3 before the first row: no tab in them")
        << QStringList{"山", "やま", "mountain, hill"};
    // A vocabulary trainer's delimited file: a label line for the title and one for the
    // author, in the language of its user, cut by the separator like the rows.
    QTest::newRow("vocabulary_trainer_title_and_author")
        << QByteArray("Title:\tJapanisch 1\nAuthor:\tA learner\n\n山\tやま\tmountain\n川\tかわ\t"
                      "river\n")
        << QStringList() << QStringLiteral("1: lines 1, 2: the title and author lines")
        << QStringList{"山", "やま", "mountain"};
    QTest::newRow("vocabulary_trainer_labels_then_a_title_line")
        << QByteArray("Title:\tJapanisch 1\nAuthor:\tA learner\nLektion 1\n山\tやま\tmountain\n")
        << QStringList() << QStringLiteral("3: line 3 before the first row: no tab in it")
        << QStringList{"山", "やま", "mountain"};
    QTest::newRow("vocabulary_trainer_labels_translated_with_separator")
        << QByteArray("Titel:,Kanji\nAutor:,Ich\n山,やま,mountain\n")
        << QStringList{"--separator", "comma"}
        << QStringLiteral("1: lines 1, 2: the title and author lines")
        << QStringList{"山", "やま", "mountain"};
    // No separator is guessed that no row holds.
    QTest::newRow("one_column_refused")
        << QByteArray("山\n川\n") << QStringList()
        << QStringLiteral("--separator tab|comma|semicolon") << QStringList();
    // Three lines without a comma before a single row are too many for a guess, where two title
    // lines before two rows were accepted above.
    QTest::newRow("preamble_longer_than_the_rows_refused")
        << QByteArray("Kanji deck\nGrade one\nLesson 1\n山,やま,mountain\n") << QStringList()
        << QStringLiteral("no separator") << QStringList();
}

// Checks the note about the separator and the first card. The first card is enough to show that
// title lines before the rows were taken off and that the fields were cut in the right places.
void TestTable::separatorGuess()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, note);
    QFETCH(QStringList, first);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"table", "in.txt"} + arguments));
    if (first.isEmpty()) {
        try {
            ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
            // Reached only when the conversion throws nothing. QFAIL then marks the row as failed
            // and returns from the test.
            QFAIL("no error");
        } catch (const EImportError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(note), error.what());
        }
        return;
    }
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    const QString notes = Joined(result.Notes);
    // A null note needs a check of its own, since every string contains the empty string and the
    // other branch would pass whatever the notes say.
    if (note.isNull())
        QVERIFY2(!notes.contains(u"separator"), qPrintable(notes));
    else
        QVERIFY2(notes.contains(note), qPrintable(notes));
    const TCards cards = ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8);
    // Has to come before front(), which must not be called on an empty list.
    QVERIFY(!cards.isEmpty());
    QCOMPARE(cards.front(), first);
}

// Rows for uneven rows, title and header lines, the choice of columns, and files that are refused.
// A leftOut of -1 stands for an expected error, and the cards of such a row are not looked at.
void TestTable::rowsHeadersAndRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("note"); // in the notes, or in the error when leftOut is -1
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<TCards>("cards");

    const TCards mountain{{"山", "やま", "mountain"}};
    // Twenty even rows put the lines added after them, 21 and 22, past the first rows that have to
    // agree. The same unevenness within the first two lines is an error in the row that follows.
    QByteArray twentyRows;
    for (int i = 0; i < 20; ++i)
        twentyRows += "山,やま,mountain\n";

    // The separator cuts every one of the first rows into as many fields, or none is
    // taken; a later row it cuts otherwise is left out, not taken as it comes.
    QTest::newRow("first_rows_cut_unevenly_refused")
        << QByteArray("a,b,c\nd,e\n") << QStringList()
        << QStringLiteral("by comma, line 1 has 3 fields and line 2 2 fields") << -1 << TCards();
    // One added line has 2 fields and the other 4, so a row that is too short and one that is too
    // long are both left out.
    QTest::newRow("later_row_cut_otherwise_left_out")
        << twentyRows + "川,かわ\n" + "谷,たに,valley,deep\n"
        << QStringList() << QStringLiteral("21: lines 21, 22: not the 3 fields that comma cuts")
        << 2 << TCards(20, mountain.front());
    // Naming the separator lifts the demand for even rows: the short row is kept and its meaning
    // is empty.
    QTest::newRow("separator_given_takes_rows_as_they_come")
        << QByteArray("山,やま,mountain\n川,かわ\n") << QStringList{"--separator", "comma"}
        << QString() << 0 << TCards{mountain.front(), {"川", "かわ", ""}};
    // The library's exports never quote a field: the separators after the last column
    // are the meaning's own.
    QTest::newRow("vocabulary_library_meaning_with_separators")
        << QByteArray("Title:;Japanisch\nAuthor:;Ich\n日;にち;day; sun; Japan; counter for "
                      "days\n山;やま;\"mountain\"\n")
        << QStringList() << QStringLiteral("3: line 3: more fields than the 3 columns") << 0
        << TCards{{"日", "にち", "day; sun; Japan; counter for days"},
                  {"山", "やま", "\"mountain\""}};
    // A title line that ends the file is no label pair: it is a row like any other.
    QTest::newRow("vocabulary_library_title_line_alone")
        << QByteArray("Title:\tWords") << QStringList() << QString() << 0
        << TCards{{"Title:", "Words", ""}};
    // The label lines are told without a Latin colon: these end in the full-width one.
    QTest::newRow("vocabulary_library_full_width_colons")
        << QStringLiteral("标题：\t日本語\n作者：\t我\n山\tやま\tmountain\n").toUtf8()
        << QStringList() << QStringLiteral("1: lines 1, 2: the title and author lines") << 0
        << mountain;
    // Here a blank stands before the Khmer sign that serves as colon, and a zero width space
    // stands inside the second label.
    QTest::newRow("vocabulary_library_khmer_labels")
        << QStringLiteral("ចំណងជើង ៖,ក\nអ្នក\u200Bនិពន្ធ ៖,ខ\n山,やま,mountain\n").toUtf8()
        << QStringList() << QStringLiteral("1: lines 1, 2: the title and author lines") << 0
        << mountain;
    // The second label ends in a visarga, a letter sign that looks like a colon, while the first
    // ends in a real colon.
    QTest::newRow("vocabulary_library_visarga_colon")
        << QStringLiteral("शीर्षक:;क\nलेखकः;ख\n山;やま;mountain\n").toUtf8() << QStringList()
        << QStringLiteral("1: lines 1, 2: the title and author lines") << 0 << mountain;

    // A first row of column names is a header, and its names place the columns.
    QTest::newRow("header_row_maps_the_columns")
        << QByteArray("Meaning,Kanji,Reading\nmountain,山,やま\n") << QStringList()
        << QStringLiteral("1: a header row, no card: kanji from column 2 (\"Kanji\")") << 0
        << mountain;
    // A header can name just some of the columns. The note says that there is no reading, and the
    // cards have an empty one.
    QTest::newRow("header_row_without_a_reading_column")
        << QByteArray("漢字\t意味\n山\tmountain\n") << QStringList() << QStringLiteral("no reading")
        << 0 << TCards{{"山", "", "mountain"}};
    // The longest known name is a name too.
    QTest::newRow("header_of_the_longest_names")
        << QByteArray("Vocabulary-English\tVocabulary-Kanji\tVocabulary-Kana\nmountain\t山\tやま\n")
        << QStringList() << QStringLiteral("kanji from column 2 (\"Vocabulary-Kanji\")") << 0
        << mountain;
    // The names are given in the order kanji, reading, meaning, whatever their order in the file,
    // so the kanji come from column 3 and the reading from column 1. The name "kanji" finds
    // "Kanji": case doesn't matter.
    QTest::newRow("columns_by_the_header_names")
        << QByteArray("Front;Back;Kanji\nやま;mountain;山\n")
        << QStringList{"--columns", "kanji,Front,Back"}
        << QStringLiteral("kanji from column 3 (\"Kanji\"), reading from column 1") << 0
        << mountain;
    // A column given by its number past the header's last name is named by its number.
    QTest::newRow("column_number_past_the_header_names")
        << QByteArray("x;A\n山;やま;mountain;谷\n")
        << QStringList{"--separator", "semicolon", "--columns", "4,A,-"}
        << QStringLiteral("kanji from column 4, reading from column 2 (\"A\"), no meaning") << 0
        << TCards{{"谷", "やま", ""}};
    // With two header lines the names are looked up in the second, the one next to the rows.
    QTest::newRow("columns_by_name_in_a_forced_header")
        << QByteArray("Deck\nK,R,M\n山,やま,mountain\n")
        << QStringList{"--header", "2", "--columns", "K,R,M"} << QString() << 0 << mountain;
    // A header of 0 turns off the recognition of column names, so a line that would otherwise be a
    // header becomes the first card.
    QTest::newRow("header_zero_reads_the_names_as_a_card")
        << QByteArray("Kanji,Reading,Meaning\n山,やま,mountain\n") << QStringList{"--header", "0"}
        << QString() << 0 << TCards{{"Kanji", "Reading", "Meaning"}, mountain.front()};
    // One name that isn't known is enough to make the whole line a card, even beside two known
    // ones.
    QTest::newRow("a_row_with_another_name_is_a_card")
        << QByteArray("Kanji,Reading,Notes\n山,やま,mountain\n") << QStringList() << QString() << 0
        << TCards{{"Kanji", "Reading", "Notes"}, mountain.front()};
    // Names can only be looked up in a header, and this file has none, so the option can't be met
    // and the conversion stops.
    QTest::newRow("column_names_without_a_header_refused")
        << QByteArray("山,やま,mountain\n") << QStringList{"--columns", "Kanji,Reading,Meaning"}
        << QStringLiteral("--columns names columns") << -1 << TCards();

    // What is no text table, or lost its kanji before it was saved, writes nothing.
    QTest::newRow("spreadsheet_zip_refused")
        << QByteArray("PK\x03\x04\x14\0\0\0xl/workbook.xml", 22) << QStringList()
        << QStringLiteral("no text table; save the sheet from the spreadsheet as CSV") << -1
        << TCards();
    // The length is passed because a literal with zero bytes would otherwise end at the first of
    // them. The error counts bytes from 1: the first zero follows the byte 01 and is byte 2.
    QTest::newRow("nul_bytes_refused")
        << QByteArray("\x01\0\0\0\x02\0\0\0", 8) + "山\tやま\n"
        << QStringList() << QStringLiteral("a NUL byte at byte 2") << -1 << TCards();
    // Every row has nothing but question marks or U+FFFD, written here as EF BF BD, where its
    // kanji should be. The meanings are intact, but there is no card worth making.
    QTest::newRow("kanji_lost_to_a_character_set_refused")
        << QByteArray("?\t??\tmountain\n\xEF\xBF\xBD?\t???\triver\n") << QStringList()
        << QStringLiteral("character set without Japanese") << -1 << TCards();
    // A single row of question marks next to one with real kanji is taken as meant and stays a
    // card.
    QTest::newRow("some_question_marks_kept")
        << QByteArray("?\t?\tquestion\n山\tやま\tmountain\n") << QStringList() << QString() << 0
        << TCards{{"?", "?", "question"}, mountain.front()};
}

// Expects an error when leftOut is negative; otherwise it compares the notes, the count and every
// card.
void TestTable::rowsHeadersAndRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, note);
    QFETCH(int, leftOut);
    QFETCH(TCards, cards);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"table", "in.txt"} + arguments));
    if (leftOut < 0) {
        try {
            ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
            QFAIL("no error");
        } catch (const EImportError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(note), error.what());
        }
        return;
    }
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    // A row with an empty note passes here whatever the notes are, so such rows rest on the count
    // and the cards alone.
    QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    QCOMPARE(result.LeftOut, leftOut);
    QCOMPARE(ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8), cards);
}

// Rows for files in which some lines are in another encoding than the rest. Such lines must be
// left out and named, even when they would decode without a fault into wrong characters.
void TestTable::otherEncodingLines_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("kanji");

    const auto sjis = [](const QString &text) { return Encoded(text, "Windows-31J"); };
    const QByteArray sjisLines = sjis(QStringLiteral("山\tやま\n川\tかわ\n谷\tたに\n"));
    // 日|ニチ|day in UTF-8 is 譌･|繝九メ|day in Shift-JIS, without a fault.
    const QByteArray utf8Line = QStringLiteral("日\tニチ\tday\n").toUtf8();
    QTest::newRow("utf8_line_in_a_shift_jis_table")
        << "table" << sjisLines + utf8Line << QStringList() << 1
        << QStringLiteral("4: line 4 is in UTF-8, not Shift-JIS; it is left out")
        << QStringLiteral("山川谷");
    // The encoding is given and the odd line comes first, so neither the option nor its place in
    // the file may let it through as Shift-JIS.
    QTest::newRow("utf8_line_in_a_table_read_as_shift_jis")
        << "table" << utf8Line + sjisLines << QStringList{"--input-encoding", "shift-jis"} << 1
        << QStringLiteral("1: line 1 is in UTF-8, not Shift-JIS") << QStringLiteral("山川谷");
    QTest::newRow("shift_jis_line_in_a_utf8_table")
        << "table" << utf8Line + utf8Line + sjis(QStringLiteral("森\tもり\n")) + utf8Line
        << QStringList() << 1 << QStringLiteral("3: line 3 is in Shift-JIS, not UTF-8")
        << QStringLiteral("日日日");
    QByteArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve += utf8Line;
    QTest::newRow("the_first_ten_then_a_count")
        << "table" << sjisLines + sjisLines + sjisLines + sjisLines + sjisLines + twelve
        << QStringList() << 12
        << QStringLiteral("16: lines 16, 17, 18, 19, 20, 21, 22, 23, 24, 25 and 2 more are in "
                          "UTF-8, not Shift-JIS; they are left out")
        << QStringLiteral("山川谷").repeated(5);
    // These rows go to KanjiOfText, which has no command line, so their arguments stay empty. The
    // expected kanji are in the order of the file.
    QTest::newRow("shift_jis_line_in_a_utf8_kanji_selection")
        << "only-kanji" << QStringLiteral("山川\n日本\n").toUtf8() + sjis(QStringLiteral("谷\n"))
        << QStringList() << 1 << QStringLiteral("3: line 3 is in Shift-JIS, not UTF-8")
        << QStringLiteral("山川日本");
    QTest::newRow("utf8_line_in_a_kanji_selection")
        << "only-kanji" << sjis(QStringLiteral("山川\n谷\n")) + QStringLiteral("日\n").toUtf8()
        << QStringList() << 1 << QStringLiteral("3: line 3 is in UTF-8, not Shift-JIS")
        << QStringLiteral("山川谷");
}

// Runs either the kanji selection or the table converter, as source says. Both must leave out the
// same kind of line and word the note alike.
void TestTable::otherEncodingLines()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, leftOut);
    QFETCH(QString, note);
    QFETCH(QString, kanji);

    if (source == u"only-kanji") {
        const TKanjiSelection selection = KanjiOfText(View(bytes));
        QCOMPARE(selection.Undecodable, leftOut);
        QVERIFY2(Joined(selection.Notes).contains(note), qPrintable(Joined(selection.Notes)));
        // The selection holds its kanji as UCS-4 code points, so they are turned into a QString
        // before they are compared.
        QCOMPARE(QString::fromUcs4(selection.Kanji.data(),
                                   static_cast<qsizetype>(selection.Kanji.size())),
                 kanji);
        return;
    }
    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{source, "in"} + arguments));
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    QCOMPARE(result.LeftOut, leftOut);
    QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    QCOMPARE(Kanji(ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8)), kanji);
}

// Rows with exactly one line that can't be decoded; badLine is the number its note must have. The
// lines around it must still give their kanji.
void TestTable::undecodableLines_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("kanji");

    const QByteArray eucJp = Kanjidic({QStringLiteral("山 3B33 G1 S3 サン やま {mountain}"),
                                       QStringLiteral("川 406E G1 S3 セン かわ {river}")});
    QTest::newRow("kanjidic_bad_euc_jp")
        << "kanjidic"
        << eucJp.left(eucJp.indexOf('\n') + 1) + "\xA4 bad\n" + eucJp.mid(eucJp.indexOf('\n') + 1)
        << QStringList() << 2 << QStringLiteral("山川");
    // 81 opens a two-byte character in Shift-JIS, and 20 can't be its second byte.
    QTest::newRow("table_bad_shift_jis")
        << "table"
        << Encoded(QStringLiteral("山\tやま\n"), "Windows-31J") + "\x81\x20\tx\n" +
               Encoded(QStringLiteral("川\tかわ\n"), "Windows-31J")
        << QStringList{"--input-encoding", "shift-jis"} << 2 << QStringLiteral("山川");
    // One broken byte in a UTF-8 file: read as Shift-JIS every line would change.
    QTest::newRow("table_utf8_with_a_broken_byte")
        << "table" << QByteArray("山\tやま\n川\tかわ\n谷\xE3\x81\tたに\n森\tもり\n")
        << QStringList() << 3 << QStringLiteral("山川森");
    // One line broken in UTF-8 against two that Shift-JIS would change: still UTF-8.
    QTest::newRow("table_utf8_two_lines_and_a_broken_one")
        << "table" << QByteArray("山\tやま\n谷\xE3\x81\tたに\n森\tもり\n") << QStringList() << 2
        << QStringLiteral("山森");
    QTest::newRow("table_bad_line_inside_quotes")
        << "table" << QByteArray("山\t\"やま\n\xFF\"\n川\tかわ\n")
        << QStringList{"--input-encoding", "utf-8"} << 2 << QStringLiteral("川");
    // An odd last byte belongs to the last line, which is no whole UTF-16 then.
    QTest::newRow("table_utf16_odd_last_byte")
        << "table"
        << QByteArray("\xFF\xFE") + Encoded(QStringLiteral("山\tやま\n川\tかわ"), "UTF-16LE") + 'A'
        << QStringList() << 2 << QStringLiteral("山");
    // 00 D8 is the high surrogate D800 in little-endian order, and the line end after it leaves it
    // without its partner. The length of 4 is needed since the literal starts with a zero byte.
    QTest::newRow("table_utf16_lone_surrogate")
        << "table"
        << QByteArray("\xFF\xFE") + Encoded(QStringLiteral("山\tやま\n"), "UTF-16LE") +
               QByteArray("\x00\xD8\n\x00", 4) + Encoded(QStringLiteral("川\tかわ\n"), "UTF-16LE")
        << QStringList() << 2 << QStringLiteral("山川");
}

// Checks that one line is left out, that its note has the right number and says so, and that the
// other lines keep their kanji.
void TestTable::undecodableLines()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, badLine);
    QFETCH(QString, kanji);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{source, "in"} + arguments));
    const TImportResult result =
        source == u"kanjidic" ? ConvertKanjidic(View(bytes), request.OptionsAs<TKanjidicOptions>())
                              : ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    QCOMPARE(result.LeftOut, 1);
    const auto bad = std::find_if(result.Notes.begin(), result.Notes.end(),
                                  [](const TImportNote &note) { return note.Line != 0; });
    // Has to come before the iterator is used: with no such note it would point past the end.
    QVERIFY(bad != result.Notes.end());
    QCOMPARE(bad->Line, badLine);
    QVERIFY2(bad->Text.contains(u"left out"), qPrintable(bad->Text));
    QCOMPARE(Kanji(ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8)), kanji);
}

// Makes a main() with no GUI application, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
