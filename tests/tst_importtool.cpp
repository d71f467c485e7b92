// The tool as a whole: exit statuses, messages and the files it leaves, output places and
// names, links and modes it keeps, and its standard output.

#include "base/filehooks.h"
#include "import/importrun.h"
#include "importsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

using namespace Vantoro::Base;
using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

} // namespace

// Most tests set up a work folder, run the tool there and then compare status, messages and the
// names left behind. RunInProcess serves where the test reaches into the tool, as with file hooks;
// listFolderPlace starts the built program, because it needs an environment of its own.
class TestImportTool : public QObject {
    Q_OBJECT

private slots:
    void exitStatuses_data();
    void exitStatuses();
    void listFolderPlace_data();
    void listFolderPlace();
    void outputPlacesAndNames_data();
    void outputPlacesAndNames();
    void forceKeepsModeAndLink();
    void standardOutputAndSummary();
    void outputSetsStartBack_data();
    void outputSetsStartBack();
    void failedWriteOfTheListIsAnError();
};

// In these rows status 0 means the command did what was asked, perhaps with notes; 1 that a list
// was written but something was left out or looks doubtful; 2 that no list was written. A row with
// status 2 therefore expects out.txt to be absent or to keep its old bytes.
void TestImportTool::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");    // written as in.txt unless null
    QTest::addColumn<QByteArray>("existing"); // written as out.txt unless null
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // part of standard error
    QTest::addColumn<QByteArray>("out");  // out.txt afterwards; null: not there

    const QStringList toOut{"-o", "out.txt"};
    const QByteArray two("山\tやま\tmountain\n川\tかわ\triver\n");
    const QByteArray twoList("山|やま|mountain\n川|かわ|river\n");
    const QByteArray old("old list\n");
    // A default-made QByteArray is null, which isNull() tells apart from an empty one. As input or
    // existing it means that no file is made, as out that none is expected.
    const QByteArray none;
    const QByteArray kvtmlBroken("<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\">\n<entries>\n"
                                 "<entry><translation id=\"0\"><text>山</txt>");

    QTest::newRow("all_written") << QStringList{"table", "in.txt"} + toOut << two << none << 0
                                 << QStringLiteral("2 cards written to out.txt, 0 left out")
                                 << twoList;
    // The bar separates the fields of the list, so a meaning that holds one cannot be written as
    // it is. The number in the message is the line of the source.
    QTest::newRow("card_left_out")
        << QStringList{"table", "in.txt"} + toOut << two + "谷\tたに\ta|b\n"
        << none << 1 << QStringLiteral("in.txt:3: 谷: a \"|\" in the meaning") << twoList;
    // With --replace the bar becomes the full-width ｜, so the same third card is kept and the
    // status drops from 1 to 0.
    QTest::newRow("card_replaced")
        << QStringList{"table", "in.txt", "--replace"} + toOut << two + "谷\tたに\ta|b\n"
        << none << 0 << QStringLiteral("3 cards written to out.txt, 0 left out, 1 replaced")
        << twoList + "谷|たに|a｜b\n";
    // Said, though it is no fault: the drill shows such a field cut short.
    QTest::newRow("long_field_on_the_first_line")
        << QStringList{"table", "in.txt"} + toOut << "山\tやま\t" + QByteArray(300, 'x') + '\n'
        << none << 0
        << QStringLiteral("1 card with a field longer than the 256 characters a row of the "
                          "drill shows; the list holds it whole (line 1)")
        << "山|やま|" + QByteArray(300, 'x') + '\n';
    // The byte 0xFF occurs in no UTF-8 text. Only its line is lost; the two cards before it are
    // still written.
    QTest::newRow("undecodable_line")
        << QStringList{"table", "in.txt", "--input-encoding", "utf-8"} + toOut << two + "\xFF\tx\n"
        << none << 1 << QStringLiteral("in.txt:3: bytes that are not UTF-8") << twoList;
    QTest::newRow("missing_input") << QStringList{"table", "in.txt"} + toOut << none << none << 2
                                   << QStringLiteral("cannot read in.txt: No such file") << none;
    QTest::newRow("input_is_a_folder") << QStringList{"table", "."} + toOut << none << none << 2
                                       << QStringLiteral("cannot read .: Is a directory") << none;
    QTest::newRow("malformed_kvtml")
        << QStringList{"kvtml", "in.txt"} + toOut << kvtmlBroken << none << 2
        << QStringLiteral("in.txt: line 4, column 40") << none;
    // A misspelled option stops the run before any output is made, instead of being passed over.
    QTest::newRow("unknown_option")
        << QStringList{"table", "in.txt", "--colums", "1,2,3"} + toOut << two << none << 2
        << QStringLiteral("unknown option --colums") << none;
    QTest::newRow("value_for_an_option_without_one")
        << QStringList{"table", "in.txt", "--replace=yes"} + toOut << two << none << 2
        << QStringLiteral("--replace takes no value") << none;
    QTest::newRow("option_of_another_source")
        << QStringList{"table", "in.txt", "--grade", "1"} + toOut << two << none << 2
        << QStringLiteral("--grade is no option of table") << none;
    QTest::newRow("existing_output_without_force")
        << QStringList{"table", "in.txt"} + toOut << two << old << 2
        << QStringLiteral("out.txt is there already; --force replaces it") << old;
    // Even with --force the old list must outlive an input that turns out to be broken, so it may
    // not be emptied or removed before the source has been read through.
    QTest::newRow("existing_output_error_keeps_it")
        << QStringList{"kvtml", "in.txt", "--force"} + toOut << kvtmlBroken << old << 2
        << QStringLiteral("not well-formed") << old;
    QTest::newRow("existing_output_with_force")
        << QStringList{"table", "in.txt", "--force"} + toOut << two << old << 0
        << QStringLiteral("2 cards written") << twoList;
    // A missing dictionary is reported with the package that brings it, not merely as a file that
    // cannot be read.
    QTest::newRow("kanjidic_without_dictionary")
        << QStringList{"kanjidic", "no-kanjidic"} + toOut << none << none << 2
        << QStringLiteral("the Debian package kanjidic") << none;
    QTest::newRow("kanjidic2_without_dictionary")
        << QStringList{"kanjidic2", "no-kanjidic2"} + toOut << none << none << 2
        << QStringLiteral("no dictionary at no-kanjidic2: KANJIDIC2 comes with the Debian "
                          "package kanjidic-xml (apt install kanjidic-xml)")
        << none;
    QTest::newRow("table_without_file") << QStringList{"table"} << none << none << 2
                                        << QStringLiteral("table needs the file to read") << none;
    // In Windows-31J ﾂ is the byte C2 and ｱ the byte B1, and C2 B1 is also valid UTF-8, for ±. A
    // reader that tries UTF-8 first would take such a list for UTF-8, so it is refused.
    QTest::newRow("shift_jis_list_that_reads_as_utf8")
        << QStringList{"table", "in.txt", "--encoding", "shift-jis"} + toOut
        << QByteArray("ﾂｱ\tx\n") << none << 2 << QStringLiteral("write it in UTF-8") << none;
    // The Shift-JIS list ends its lines with CR LF, where the UTF-8 lists of the other rows end
    // them with LF alone.
    QTest::newRow("shift_jis_list")
        << QStringList{"table", "in.txt", "--encoding", "shift-jis"} + toOut << two << none << 0
        << QStringLiteral("2 cards written")
        << Encoded(QStringLiteral("山|やま|mountain\r\n川|かわ|river\r\n"), "Windows-31J");
    // The empty message is contained in any text, so this row checks the status and that no file
    // appears, not the help text.
    QTest::newRow("help") << QStringList{"--help"} << none << none << 0 << QString() << none;

    // Every list is checked before it is written; a card that may not be what its source
    // meant is said, and the list is still written.
    QTest::newRow("table_reading_is_the_kanji")
        << QStringList{"table", "in.txt"} + toOut << two + "日本\t日本\tJapan\n"
        << none << 1
        << QStringLiteral("1 card whose reading is the kanji itself, as a field of kanji")
        << twoList + "日本|日本|Japan\n";
    // The counterpart of the row above: a word in kana has itself as its reading, so equal fields
    // are no reason for a warning here.
    QTest::newRow("table_kana_word_is_its_own_reading")
        << QStringList{"table", "in.txt"} + toOut << QByteArray("テレビ\tテレビ\tTV\n") << none << 0
        << QStringLiteral("1 card written") << QByteArray("テレビ|テレビ|TV\n");
    // Dropping the markup leaves the reading empty although the source had text there. That is a
    // loss, hence status 1, but the card stays in the list.
    QTest::newRow("table_reading_of_markup_only")
        << QStringList{"table", "in.txt"} + toOut << two + "谷\t<img src=\"a.png\">\tvalley\n"
        << none << 1
        << QStringLiteral("1 card with an empty reading where the source's reading field holds "
                          "text (line 3)")
        << twoList + "谷||valley\n";
    // Here the source itself leaves the reading empty, so the same output line as in the row
    // before gives status 0.
    QTest::newRow("table_empty_reading_in_source")
        << QStringList{"table", "in.txt"} + toOut << two + "谷\t\tvalley\n"
        << none << 0 << QStringLiteral("3 cards written") << twoList + "谷||valley\n";
    // Question marks in place of kanji are what text looks like after conversion to a character
    // set that has no kanji.
    QTest::newRow("table_lost_character_set")
        << QStringList{"table", "in.txt"} + toOut << QByteArray("??\t??\tmountain\n") + two << none
        << 1 << QStringLiteral("1 card whose kanji is only \"?\"") << "??|??|mountain\n" + twoList;
    // The option --header 0 makes the first row a card although its names are those of a header,
    // and the check of the finished list then points it out.
    QTest::newRow("table_header_taken_for_a_card")
        << QStringList{"table", "in.txt", "--header", "0"} + toOut
        << QByteArray("Kanji\tReading\tMeaning\n") + two << none << 1
        << QStringLiteral("1 card that read as a header row, not a card (line 1)")
        << "Kanji|Reading|Meaning\n" + twoList;
    // Two columns are enough for the check. The cards have no meaning column to draw on, so their
    // lines end in an empty third field.
    QTest::newRow("table_header_of_two_names_taken_for_a_card")
        << QStringList{"table", "in.txt", "--header", "0"} + toOut
        << QByteArray("Kanji\tReading\n山\tやま\n") << none << 1
        << QStringLiteral("1 card that read as a header row, not a card (line 1)")
        << QByteArray("Kanji|Reading|\n山|やま|\n");
    QTest::newRow("table_same_card_twice")
        << QStringList{"table", "in.txt"} + toOut << two + two << none << 1
        << QStringLiteral("2 cards the same as an earlier card (the drill shows both) (lines 3 "
                          "(as 1), 4 (as 2))")
        << twoList + twoList;
    // Header names are matched whatever their case, and skipping such a row is a note that leaves
    // the status at 0.
    QTest::newRow("table_header_in_capitals")
        << QStringList{"table", "in.txt"} + toOut << QByteArray("KANJI\tREADING\tMEANING\n") + two
        << none << 0 << QStringLiteral("in.txt:1: a header row, no card") << twoList;
    // Names alone do not make a header. With no kanji column among them the row counts as a card,
    // which gives three cards instead of two.
    QTest::newRow("table_names_without_a_kanji_column_are_cards")
        << QStringList{"table", "in.txt"} + toOut << QByteArray("Reading\tMeaning\tEnglish\n") + two
        << none << 0 << QStringLiteral("3 cards written") << "Reading|Meaning|English\n" + twoList;
    // E3 80 80 is U+3000, the full-width space, in UTF-8; trimming only ASCII blanks would leave
    // it in the kanji field.
    QTest::newRow("table_ideographic_spaces_trimmed")
        << QStringList{"table", "in.txt"} + toOut
        << QByteArray("\xE3\x80\x80山\xE3\x80\x80\tやま\tmountain\n") << none << 0
        << QStringLiteral("1 card written") << QByteArray("山|やま|mountain\n");
    // The input encoding does not carry over to the output: without --encoding the list is UTF-8.
    QTest::newRow("table_in_windows_31j")
        << QStringList{"table", "in.txt", "--input-encoding", "windows-31j"} + toOut
        << Encoded(QStringLiteral("山\tやま\tmountain\n"), "Windows-31J") << none << 0
        << QStringLiteral("1 card written") << QByteArray("山|やま|mountain\n");
    // The line is a directive about the file and yields no card. A list without cards is not
    // written, so this is status 2 and not an empty out.txt.
    QTest::newRow("table_of_no_card")
        << QStringList{"table", "in.txt"} + toOut << QByteArray("#separator:tab\n") << none << 2
        << QStringLiteral("in.txt: no card in the source: nothing written") << none;
    // One card left out among others gives status 1; when nothing remains to write it becomes 2,
    // and no file is made.
    QTest::newRow("table_every_card_left_out")
        << QStringList{"table", "in.txt"} + toOut << QByteArray("谷\tたに\ta|b\n") << none << 2
        << QStringLiteral("in.txt: every card was left out: nothing written") << none;

    const QByteArray dictionary =
        Kanjidic({QStringLiteral("山 3B33 U5c71 G1 S3 サン やま {mountain}"),
                  QStringLiteral("川 406E U5ddd G1 S3 セン かわ {river}")});
    // Both kanji have G1, and the label G1-01= stands before the first of them only.
    QTest::newRow("kanjidic_all_written")
        << QStringList{"kanjidic", "in.txt"} + toOut << dictionary << none << 0
        << QStringLiteral("2 cards written")
        << QByteArray("G1-01=山|サン・やま|mountain\n川|セン・かわ|river\n");
    QTest::newRow("kanjidic_line_left_out")
        << QStringList{"kanjidic", "in.txt"} + toOut << dictionary + "x\n"
        << none << 1 << QStringLiteral("1 left out")
        << QByteArray("G1-01=山|サン・やま|mountain\n川|セン・かわ|river\n");
    // The message repeats the filters that were given, so the user can see which choice emptied
    // the list.
    QTest::newRow("kanjidic_filters_leave_nothing")
        << QStringList{"kanjidic", "in.txt", "--grade", "2", "--strokes", "3"} + toOut << dictionary
        << none << 2
        << QStringLiteral("in.txt: no kanji passes --grade 2 --strokes 3: nothing written") << none;
    // One past the upper bound, so an off-by-one in the range check would let it through.
    QTest::newRow("max_readings_past_its_range")
        << QStringList{"kanjidic", "in.txt", "--max-readings", "1000001"} + toOut << dictionary
        << none << 2 << QStringLiteral("--max-readings: \"1000001\" is no number from 1 to 1000000")
        << none;
    // The dictionary grades by the older test with four levels, which has no counterpart to N3.
    // The tool refuses the value and names the two levels it lies between.
    QTest::newRow("jlpt_level_of_today")
        << QStringList{"kanjidic", "in.txt", "--jlpt", "N3"} + toOut << dictionary << none << 2
        << QStringLiteral("N3 lies between levels 3 and 2 (--jlpt 2,3)") << none;

    // Texts with id 0 are the kanji and those with id 1 the meanings. In the row of held texts
    // below, the sizes 200 and 20000 lie above 127 and 16383, so at seven bits a byte they take
    // two and three bytes.
    const QString identifiers = Identifier(0, "Japanese") + Identifier(1, "English");
    // The selection is the file named out.txt here; the list goes to standard output.
    QTest::newRow("kanjidic_selection_line_undecodable")
        << QStringList{"kanjidic", "in.txt", "--only-kanji", "out.txt"}
        << Kanjidic({QStringLiteral("山 3B33 G1 S3 サン やま {mountain}")})
        << QByteArray("x\xFF\n山\n") << 1
        << QStringLiteral("out.txt:1: bytes that are not UTF-8; the line is left out")
        << QByteArray("x\xFF\n山\n");
    QTest::newRow("kvtml_all_written")
        << QStringList{"kvtml", "in.txt"} + toOut
        << Kvtml(identifiers, Entry({"山", "mountain"}, {"やま"})) << none << 0
        << QStringLiteral("1 card written") << QByteArray("山|やま|mountain\n");
    // No entry has a pronunciation, which earns a warning and status 1, but the card is still
    // written with its reading empty.
    QTest::newRow("kvtml_without_pronunciations")
        << QStringList{"kvtml", "in.txt"} + toOut << Kvtml(identifiers, Entry({"山", "mountain"}))
        << none << 1 << QStringLiteral("no entry has a pronunciation")
        << QByteArray("山||mountain\n");
    // A meaning that was only markup is a loss the list names; one the file leaves empty
    // is what it meant.
    QTest::newRow("kvtml_meaning_emptied_by_markup")
        << QStringList{"kvtml", "in.txt"} + toOut
        << Kvtml(identifiers, Entry({"山", "&lt;b&gt;&lt;/b&gt;"}, {"やま"})) << none << 1
        << QStringLiteral("1 card with an empty meaning where the source's meaning field holds "
                          "text (line 7)")
        << QByteArray("山|やま|\n");
    QTest::newRow("kvtml_meaning_empty_in_the_file")
        << QStringList{"kvtml", "in.txt"} + toOut << Kvtml(identifiers, Entry({"山", ""}, {"やま"}))
        << none << 0 << QStringLiteral("1 card written") << QByteArray("山|やま|\n");
    // Two identifiers: the entries are held to the end, their texts' sizes as numbers of
    // seven bits a byte.
    QTest::newRow("kvtml_held_long_texts")
        << QStringList{"kvtml", "in.txt"} + toOut
        << Kvtml(identifiers, Entry({"山", QString(200, u'm')}, {QString(20000, u'y')})) << none
        << 0 << QStringLiteral("1 card written")
        << "山|" + QByteArray(20000, 'y') + '|' + QByteArray(200, 'm') + '\n';
    QTest::newRow("kvtml_of_no_entry")
        << QStringList{"kvtml", "in.txt"} + toOut << Kvtml(identifiers, QString()) << none << 2
        << QStringLiteral("no card in the source: nothing written") << none;
}

// Builds the folder a row describes, runs the tool in it and compares messages, status, file names
// and bytes in that order. The messages come first because a failure there prints what the tool
// said.
void TestImportTool::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, existing);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QByteArray, out);

    TWorkFolder folder;
    QStringList files;
    if (!input.isNull()) {
        folder.Write("in.txt", input);
        files << "in.txt";
    }
    if (!existing.isNull())
        folder.Write("out.txt", existing);
    // The name is expected if the file was there before or should be there now; whether its bytes
    // changed is checked separately at the end.
    if (!out.isNull() || !existing.isNull())
        files << "out.txt";

    // The work folder is the current one.
    const TRun run = RunInProcess(arguments);
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(run.Status, status);
    // Nothing else is left in the folder: no temporary file, no half-written list.
    files.sort();
    QCOMPARE(FilesIn(folder.Path()), files);
    // In the selection row out.txt is an input, so this shows that the tool left it alone.
    if (!out.isNull())
        QCOMPARE(folder.Read("out.txt"), out);
}

// The rule behind the rows: an absolute XDG_DATA_HOME wins; one that is unset, empty or relative
// falls back to .local/share under HOME; without a usable HOME the command is refused.
void TestImportTool::listFolderPlace_data()
{
    QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME; null: unset
    QTest::addColumn<QString>("home");     // HOME; null: unset
    QTest::addColumn<QString>("folder");   // printed; empty: refused

    const QString fromHome = QStringLiteral("/h/.local/share/vantoro/lists/g");
    QTest::newRow("data_home") << "/d"
                               << "/h"
                               << "/d/vantoro/lists/g";
    // QString() is null and leaves the variable unset, while "" in later rows sets it to nothing.
    // The test must tell the two apart, although the tool treats them alike.
    QTest::newRow("home_without_data_home") << QString() << "/h" << fromHome;
    QTest::newRow("relative_data_home_ignored") << "d"
                                                << "/h" << fromHome;
    QTest::newRow("empty_data_home_ignored") << ""
                                             << "/h" << fromHome;
    QTest::newRow("empty_home") << QString() << "" << QString();
    QTest::newRow("neither") << QString() << QString() << QString();
}

// Runs the built program with an environment made for each row, so the variables of the test
// process stay as they are.
void TestImportTool::listFolderPlace()
{
    QFETCH(QString, dataHome);
    QFETCH(QString, home);
    QFETCH(QString, folder);

    // Starts from the real environment, so the program keeps whatever else it needs to run; just
    // the two variables under test are taken out and set anew.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("HOME"));
    if (!dataHome.isNull())
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    if (!home.isNull())
        environment.insert(QStringLiteral("HOME"), home);
    const TRun run = RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), {"list-folder", "g"},
                                QString(), {}, environment);
    if (folder.isEmpty()) {
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.contains("neither XDG_DATA_HOME nor HOME is set"), run.Err.constData());
        // A script that captures the output must not receive a partial path, so a refusal leaves
        // standard output empty.
        QVERIFY(run.Out.isEmpty());
    } else {
        QCOMPARE(run.Status, 0);
        QCOMPARE(QString::fromUtf8(run.Out), folder + u'\n');
    }
}

void TestImportTool::outputPlacesAndNames_data()
{
    QTest::addColumn<QStringList>("links"); // "name>target" symbolic links made first
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");   // part of standard error
    QTest::addColumn<QStringList>("files"); // the folder's entries afterwards

    // Neither link leads to a file, so --force has nothing to replace, and both links must still
    // be there afterwards.
    QTest::newRow("link_loop") << QStringList{"out.txt>loop.txt", "loop.txt>out.txt"}
                               << QStringList{"table", "in.txt", "-o", "out.txt", "--force"} << 2
                               << QStringLiteral("out.txt is a link whose links loop")
                               << QStringList{"in.txt", "loop.txt", "out.txt"};
    // The link is refused rather than followed: gone.txt must not come into being, and out.txt
    // stays the link it was.
    QTest::newRow("dangling_link")
        << QStringList{"out.txt>gone.txt"} << QStringList{"table", "in.txt", "-o", "out.txt"} << 2
        << QStringLiteral("out.txt is a link to a file that is not there")
        << QStringList{"in.txt", "out.txt"};
    QTest::newRow("missing_folder")
        << QStringList() << QStringList{"table", "in.txt", "-o", "new/lists/out.txt"} << 2
        << QStringLiteral("cannot write new/lists/out.txt: the folder new/lists is not there, "
                          "and -o makes no folders")
        << QStringList{"in.txt"};
    // A line break in a name could forge a line of the summary.
    QTest::newRow("input_name_with_a_line_break")
        << QStringList() << QStringList{"table", "in\n2 cards written.txt"} << 2
        << QStringLiteral("cannot read \"in\\n2 cards written.txt\": No such file")
        << QStringList{"in.txt"};
    // Characters of two and of four bytes are letters of a name, shown as they are.
    QTest::newRow("input_name_with_an_accent")
        << QStringList() << QStringList{"table", "café.tsv"} << 2
        << QStringLiteral("cannot read café.tsv: No such file") << QStringList{"in.txt"};
    // The emoji lies outside the 16-bit range, so a QString holds it as two surrogates; they must
    // not be escaped one by one.
    QTest::newRow("input_name_with_an_emoji")
        << QStringList() << QStringList{"table", "😀.tsv"} << 2
        << QStringLiteral("cannot read 😀.tsv: No such file") << QStringList{"in.txt"};
    // ESC [2J clears a terminal. The file gets the raw name that was asked for, while the message
    // shows it in quotes with the escape spelled out.
    QTest::newRow("output_name_with_an_escape_sequence")
        << QStringList() << QStringList{"table", "in.txt", "-o", "out\x1b[2J.txt"} << 0
        << QStringLiteral("1 card written to \"out\\x1b[2J.txt\"")
        << QStringList{"in.txt", "out\x1b[2J.txt"};
}

// Makes the links of the row, runs the tool and checks the form of every message as well as its
// text, so a name from the command line cannot pass for output of the tool.
void TestImportTool::outputPlacesAndNames()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, files);

    TWorkFolder folder;
    folder.Write("in.txt", "山\tやま\tmountain\n");
    for (const QString &link : links) {
        // The target comes second in "name>target" but first in QFile::link. It is stored as
        // written, so a relative target is looked up from the folder of the link.
        const QStringList parts = link.split(u'>');
        QVERIFY(QFile::link(parts[1], folder.FilePath(parts[0])));
    }
    const TRun run = RunTool(arguments, folder.Path());
    QCOMPARE(run.Status, status);
    const QString err = QString::fromUtf8(run.Err);
    QVERIFY2(err.contains(message), run.Err.constData());
    // Every line of standard error is a message of its own, with no control character.
    for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts)) {
        // A raw line break in a file name would start a line without this prefix and fail here.
        QVERIFY2(line.startsWith(u"vantoro-import: "), qPrintable(line));
        QVERIFY(std::none_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20; }));
    }
    // QDir::System is needed to list links that lead nowhere, and QDir::Hidden shows leftovers
    // whose names begin with a dot.
    QCOMPARE(QDir(folder.Path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                            QDir::Name),
             files);
}

// Writing through a link must replace the file it points to, not the link, and the new file must
// take over the mode of the old one.
void TestImportTool::forceKeepsModeAndLink()
{
    TWorkFolder folder;
    folder.Write("in.txt", "山\tやま\tmountain\n");
    folder.Write("list.txt", "old\n");
    const QByteArray list = QFile::encodeName(folder.FilePath("list.txt"));
    // With the usual umask of 022 a newly made file would get 0644, so 0640 shows that the mode
    // was carried over.
    QCOMPARE(::chmod(list.constData(), 0640), 0);
    QVERIFY(QFile::link("list.txt", folder.FilePath("link.txt")));

    const TRun run = RunTool({"table", "in.txt", "--force", "-o", "link.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    QVERIFY(QFileInfo(folder.FilePath("link.txt")).isSymLink());
    QCOMPARE(folder.Read("list.txt"), QByteArray("山|やま|mountain\n"));
    struct stat info {};
    QCOMPARE(::stat(list.constData(), &info), 0);
    // The mask drops the file type that st_mode also holds. The u suffix gives both sides an
    // unsigned type, as QCOMPARE wants equal types.
    QCOMPARE(info.st_mode & 07777, 0640u);
    QCOMPARE(FilesIn(folder.Path()), (QStringList{"in.txt", "link.txt", "list.txt"}));
}

void TestImportTool::standardOutputAndSummary()
{
    TWorkFolder folder;
    // One line of each kind: a good card, one with a bar in its meaning, an empty line and another
    // good card.
    folder.Write("in.tsv", "山\tやま\tmountain\n谷\tたに\ta|b\n\n川\tかわ\triver\n");
    const TRun run = RunTool({"table", "in.tsv"}, folder.Path());
    QCOMPARE(run.Status, 1);
    // Standard output holds the list and nothing else, so it can be redirected to a file; notes
    // and summary go to standard error.
    QCOMPARE(run.Out, QByteArray("山|やま|mountain\n川|かわ|river\n"));
    const QStringList messages = QString::fromUtf8(run.Err).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(messages.size(), 3);
    QVERIFY(messages[0].startsWith(u"vantoro-import: in.tsv: separator: tab, guessed"));
    QVERIFY(messages[1].startsWith(u"vantoro-import: in.tsv:2: 谷: a \"|\" in the meaning"));
    // The empty line has a count of its own and is not among those left out. Without -o the
    // summary names no place.
    QCOMPARE(messages[2],
             QStringLiteral("vantoro-import: 2 cards written, 1 left out, 0 replaced, 1 empty "
                            "skipped"));
}

// A QCoreApplication is enough, so no display is needed. The slots defined further down run all
// the same, as they are found through the class declaration.
QTEST_GUILESS_MAIN(TestImportTool)
void TestImportTool::outputSetsStartBack_data()
{
    // The list written with -o, the settings file beside it (null: none), and the settings
    // file's name and bytes afterwards.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QByteArray>("after");

    // The two texts differ in spnStart alone, 41 against 1, so the other setting must come through
    // the rewrite unchanged.
    const QByteArray ini("[Configuration]\nspnStart=41\nspnNumStudy=7\n");
    const QByteArray reset("[Configuration]\nspnStart=1\nspnNumStudy=7\n");
    QTest::newRow("drill_list") << "kanjilst.txt"
                                << "Vantoro.ini" << reset;
    // Both names are in capitals, so the list and the settings file must be found without regard
    // to case on a file system that tells case apart.
    QTest::newRow("copied_from_windows") << "KANJILST.TXT"
                                         << "VANTORO.INI" << reset;
    QTest::newRow("another_file_keeps_the_start") << "words.txt"
                                                  << "Vantoro.ini" << ini;
    // With no settings file there is nothing to set back, and the run must not create one.
    QTest::newRow("no_settings_none_made") << "kanjilst.txt" << QString() << QByteArray();
}

// Replaces an old list, with or without a settings file beside it, and checks that the list is
// new, the settings are as expected and no further file has appeared.
void TestImportTool::outputSetsStartBack()
{
    QFETCH(QString, output);
    QFETCH(QString, settings);
    QFETCH(QByteArray, after);
    TWorkFolder folder;
    folder.Write("in.txt", "山\tやま\tmountain\n");
    folder.Write(output, "old|list|here\n");
    if (!settings.isNull())
        folder.Write(settings, "[Configuration]\nspnStart=41\nspnNumStudy=7\n");
    const TRun run = RunInProcess({"table", "in.txt", "-o", output, "--force"});
    QCOMPARE(run.Status, 0);
    QCOMPARE(folder.Read(output), QByteArray("山|やま|mountain\n"));
    QStringList expected{"in.txt", output};
    if (!settings.isNull()) {
        QCOMPARE(folder.Read(settings), after);
        expected << settings;
    }
    // The names are gathered out of order: capitals sort before small letters, so KANJILST.TXT has
    // to move ahead of in.txt.
    expected.sort();
    QCOMPARE(FilesIn(folder.Path()), expected);
}

void TestImportTool::failedWriteOfTheListIsAnError()
{
    // A disk that fails once the list is written, before it is in place: nothing is said to
    // be written, and nothing is left.
    TWorkFolder folder;
    folder.Write("in.txt", "山\tやま\tmountain\n");
    // The hook answers false at AfterWrite, which the tool takes as a failure of that step; the
    // other steps go ahead as usual.
    SetFileHooks(
        {.Step = [](TFileStep step, int, const char *) { return step != TFileStep::AfterWrite; }});
    // In process, because the hooks live in the memory of this program and a separate one would
    // not see them.
    const TRun run = RunInProcess({"table", "in.txt", "-o", "out.txt"});
    // Taken off before the first check: a failing check returns from the function at once and
    // would leave the hook in place for later tests.
    SetFileHooks({});
    QCOMPARE(run.Status, 2);
    QVERIFY2(run.Err.contains("out.txt"), run.Err.constData());
    QVERIFY2(!run.Err.contains("written to"), run.Err.constData());
    // Neither out.txt nor a temporary file may remain from the broken attempt.
    QCOMPARE(FilesIn(folder.Path()), QStringList{"in.txt"});
}

#include "tst_importtool.moc"
