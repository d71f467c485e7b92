/*
 * Checks that a settings value in an INI-style file can be read and rewritten without disturbing a
 * byte around it. The table rows for reading and writing each go twice through the code: first
 * through the functions that work on a text in memory, then through those that open a real file,
 * so a failure in the second alone points at the file handling. The other tests put a missing
 * file, a directory, a FIFO, a device or tight permissions at the path. The hook and the flag it
 * reads are global state, set for the write rows and reset after each test.
 */
#include "base/filehooks.h"
#include "settings/profile.h"
#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Vantoro::Base;
using namespace Vantoro::Settings;
using namespace Vantoro::TestSupport;

namespace {

// The size is handed over, not measured, so a NUL inside the bytes does not end the string early.
std::string Str(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The way back from Str, by length again: the row any_bytes has a NUL as its fourth value byte,
// and a conversion that stopped there would compare just the first three.
QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps NUL bytes that a plain QByteArray(const char *) would stop at.
template <std::size_t N> QByteArray Raw(const char (&text)[N])
{
    // N counts the NUL that ends the literal, which is no part of the text: six bytes written in
    // the source give N = 7 and a result of 6.
    return QByteArray(text, N - 1);
}

// Takes its argument by value, so the caller's text stays as it was. The text must hold bare LFs:
// a CRLF already in it would turn into CR CR LF.
QByteArray Crlf(QByteArray lf)
{
    return lf.replace("\n", "\r\n");
}

// A folder under /tmp that nobody can reach once its mode allows.
class TFolder : public TSharedScratchFolder {
public:
    TFolder() : TSharedScratchFolder("tst_profile") {}
};

// Looks at the link itself, not at what it points to, which lets notRegularFile notice a link that
// was replaced by a file. Gives 0 when nothing is there; an existing entry has type bits and so is
// not 0.
mode_t ModeOf(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Whether the file system acts as one without unnamed files.
bool NoUnnamedFiles = false;

// Answers false to one step, the making of an unnamed file, and only while the flag is set; other
// steps get true. The flag is a global because the hook's parameters have no place for it.
bool TestStep(TFileStep step, int, const char *)
{
    return !(step == TFileStep::UnnamedFile && NoUnnamedFiles);
}

// Holds what a careless rewrite would lose: blanks inside the brackets, an indented key, quotes,
// comments and empty lines. The second spnStart, under [Other], must keep its 9 when the one under
// Configuration changes.
const QByteArray Handwritten = "; Vantoro settings\n"
                               "\n"
                               "[Window]\n"
                               "Left = 10\n"
                               "\n"
                               "[  Configuration ]\n"
                               "; first card of the drill\n"
                               "  spnStart = 3\n"
                               "chkRandom=\"1\"\n"
                               "; notes on the next section\n"
                               "\n"
                               "[Other]\n"
                               "spnStart=9\n";

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data, fills the table once and runs the
// test for each row, with cleanup after each run.
class TestProfile : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void readValue_data();
    void readValue();
    void writeValue_data();
    void writeValue();
    void missingFile();
    void notRegularFile_data();
    void notRegularFile();
    void deviceIsNeverRead();
    void unprivilegedWrite_data();
    void unprivilegedWrite();
};

// A failed QCOMPARE returns from the test at once, so a reset at the end of writeValue would be
// skipped. Done here, the hook cannot leak into the next row or test.
void TestProfile::cleanup()
{
    SetFileHooks({});
    NoUnnamedFiles = false;
}

// An empty expected value stands both for a key that is not found and for one that is there with
// nothing after its equals sign: the functions under test give the same empty string for both.
void TestProfile::readValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray x1023(1023, 'x');
    // Section and key are wrapped by hand because a bare char pointer streamed into a row is
    // stored as a QString, which does not match a QByteArray column.
    auto row = [](const char *name, const QByteArray &file, const char *section, const char *key,
                  const QByteArray &expected) {
        QTest::newRow(name) << file << QByteArray(section) << QByteArray(key) << expected;
    };

    row("plain", "[Configuration]\nspnStart=3\n", "Configuration", "spnStart", "3");
    row("section_case", "[CONFIGURATION]\nspnStart=3\n", "configuration", "spnStart", "3");
    row("key_case", "[Configuration]\nSPNSTART=3\n", "Configuration", "spnstart", "3");
    row("blanks_inside_brackets", "[  Configuration ]\nk=3\n", "Configuration", "k", "3");
    row("tabs_inside_brackets", "[\tConfiguration\t]\nk=3\n", "Configuration", "k", "3");
    row("indented_header_and_key", "  [S]\t\n\t k \t= \t3 \t\n", "S", "k", "3");
    row("text_after_header", "[S] ; main\nk=3\n", "S", "k", "3");
    row("double_quotes", "[S]\nk=\"a b\"\n", "S", "k", "a b");
    row("single_quotes", "[S]\nk='a b'\n", "S", "k", "a b");
    // Blanks go first, then the quotes, and what stood between the quotes is left alone: the value
    // becomes " a b " with its quotes and then a b with a blank on either side.
    row("quotes_inside_blanks", "[S]\nk=  \" a b \"  \n", "S", "k", " a b ");
    // Quotes come off only as a pair of the same character at both ends. Here they differ, and in
    // the next row one character cannot be both ends.
    row("unmatched_quotes_kept", "[S]\nk=\"a b'\n", "S", "k", "\"a b'");
    row("lone_quote_kept", "[S]\nk=\"\n", "S", "k", "\"");
    row("empty_quotes", "[S]\nk=\"\"\n", "S", "k", "");
    row("only_outer_pair_removed", "[S]\nk=\"a\"b\"\n", "S", "k", "a\"b");
    row("comment_line_is_not_a_key", "[S]\n;k=1\nk=2\n", "S", "k", "2");
    row("indented_comment", "[S]\n \t;k=1\n", "S", "k", "");
    row("semicolon_in_value", "[S]\nk=a ; b\n", "S", "k", "a ; b");
    row("line_without_equals_skipped", "[S]\ngarbage\nk=2\n", "S", "k", "2");
    row("equals_in_value", "[S]\nk=a=b\n", "S", "k", "a=b");
    // Names are compared whole: a name that differs in its last letter, or only begins with
    // the key, is another key.
    row("key_names_compared_in_full", "[Configuration]\nspnStarX=7\nspnStart=3\n", "Configuration",
        "spnStart", "3");
    row("key_name_that_begins_with_the_key", "[S]\nspnStartX=7\nspnStart=3\n", "S", "spnStart",
        "3");
    row("first_duplicate_key_wins", "[S]\nk=1\nk=2\n", "S", "k", "1");
    // The first k ends the search even though it is empty; going on to the second would give 2.
    row("empty_value_wins_as_first", "[S]\nk=\nk=2\n", "S", "k", "");
    // [s] matches the name S as well, but the search stays in the first section of that name, and
    // that one has no k.
    row("only_first_duplicate_section", "[S]\na=1\n[s]\nk=2\n", "S", "k", "");
    row("key_in_other_section", "[T]\nk=1\n[S]\n", "S", "k", "");
    row("key_before_any_section", "k=1\n[S]\n", "S", "k", "");
    row("key_after_next_section", "[S]\n[T]\nk=1\n", "S", "k", "");
    row("missing_section", "[T]\nk=1\n", "S", "k", "");
    row("missing_key", "[S]\nj=1\n", "S", "k", "");
    row("empty_file", "", "S", "k", "");
    row("crlf", "[S]\r\nk=v\r\nj=w\r\n", "S", "k", "v");
    // A CR alone ends a line too, so this text has three lines and j is found on the last.
    row("lone_cr", "[S]\rk=v\rj=w\r", "S", "j", "w");
    row("no_final_line_end", "[S]\nk=v", "S", "k", "v");
    row("any_bytes", Raw("[S]\nk=\xE6\xBC\xA2\0\x7F\xFF\n"), "S", "k",
        Raw("\xE6\xBC\xA2\0\x7F\xFF"));
    row("value_1023_kept", "[S]\nk=" + x1023 + "\n", "S", "k", x1023);
    row("value_1024_cut", "[S]\nk=" + x1023 + "y\n", "S", "k", x1023);
    row("long_value_cut", "[S]\nk=" + QByteArray(5000, 'x'), "S", "k", x1023);
    // Between the line's equals sign and its end stand 1025 bytes. Cutting before unquoting would
    // leave the opening quote and 1022 x; unquoting first leaves all 1023.
    row("quoted_1023_unquoted_before_cut", "[S]\nk=\"" + x1023 + "\"\n", "S", "k", x1023);
    row("byte_order_mark_before_header", "\xEF\xBB\xBF[S]\r\nk=3\r\n", "S", "k", "3");
    row("byte_order_mark_before_indented_header", "\xEF\xBB\xBF  [S]\nk=3\n", "S", "k", "3");
    // The mark is skipped at the start of the file only. On a later line its three bytes are text
    // before the bracket, so the line is no header and k still belongs to [T].
    row("byte_order_mark_inside_file_is_text", "[T]\n\xEF\xBB\xBF[S]\nk=3\n", "S", "k", "");
    row("half_byte_order_mark_is_text", "\xEF\xBB[S]\nk=3\n", "S", "k", "");
}

void TestProfile::readValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    // The text function comes first, without any file, so a parsing error shows up here and not as
    // a file problem below.
    QCOMPARE(Bytes(ProfileReadValue(Str(file), Str(section), Str(key))), expected);

    TFolder folder;
    QVERIFY(folder.Write("Vantoro.ini", file));
    QCOMPARE(Bytes(GetPrivateProfileString(Str(section), Str(key), folder.File("Vantoro.ini"))),
             expected);
}

// The last column is the whole file after the write, not just the changed line, so a byte altered
// anywhere fails the row.
void TestProfile::writeValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    auto row = [](const char *name, const QByteArray &before, const char *section, const char *key,
                  const QByteArray &value, const QByteArray &after) {
        QTest::newRow(name) << before << QByteArray(section) << QByteArray(key) << value << after;
    };

    // The search text begins with the two blanks of the indented line and ends in 3, so the
    // spnStart=9 under [Other] is not hit. The rewritten line loses its indent and the blanks
    // around the equals sign.
    const QByteArray replaced = QByteArray(Handwritten).replace("  spnStart = 3\n", "spnStart=5\n");
    // A new key goes right behind the last key of its section. The comment and empty line that
    // follow stay with the section they lead into.
    const QByteArray added =
        QByteArray(Handwritten).replace("chkRandom=\"1\"\n", "chkRandom=\"1\"\nspnNumStudy=10\n");
    const QByteArray appended = Handwritten + "[Drill]\nspnEnd=7\n";

    row("replace_keeps_every_other_byte", Handwritten, "Configuration", "spnStart", "5", replaced);
    row("new_key_after_last_key_before_comments", Handwritten, "configuration", "spnNumStudy", "10",
        added);
    row("new_section_at_end", Handwritten, "Drill", "spnEnd", "7", appended);
    row("crlf_file_keeps_crlf", Crlf(Handwritten), "Configuration", "spnStart", "5",
        Crlf(replaced));
    row("crlf_new_key", Crlf(Handwritten), "configuration", "spnNumStudy", "10", Crlf(added));
    row("crlf_new_section", Crlf(Handwritten), "Drill", "spnEnd", "7", Crlf(appended));
    row("lone_cr_new_key", "[S]\ra=1\r", "S", "k", "v", "[S]\ra=1\rk=v\r");
    // Found by fuzzing: a new line ending in the first line's lone CR joined the LF of the
    // blank line after it into one line end, and the blank line was lost.
    row("mixed_line_ends_keep_blank_line", "\r[S]\n\n", "S", "k", "1", "\r[S]\nk=1\n\n");

    // The key is found without regard to case, and the spelling in the file is kept, not the one
    // asked for.
    row("replace_keeps_name_as_in_file", "[S]\nSpnStart = 3\n", "S", "spnstart", "4",
        "[S]\nSpnStart=4\n");
    row("replace_leaves_key_of_nearly_the_same_name", "[Configuration]\nspnStarX=7\nspnStart=3\n",
        "Configuration", "spnStart", "5", "[Configuration]\nspnStarX=7\nspnStart=5\n");
    row("replace_quoted_value", "[S]\nk='old'\n", "S", "k", "new", "[S]\nk=new\n");
    row("replace_empty_value", "[S]\nk=\nj=1\n", "S", "k", "v", "[S]\nk=v\nj=1\n");
    row("replace_first_duplicate_key", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n");
    // Replacing adds no line end where the file had none. A new key or section after such a line
    // does need one, as the rows below show: the old last line is ended first, then the new one.
    row("replace_last_line_without_line_end", "[S]\nk=1", "S", "k", "22", "[S]\nk=22");
    row("replace_in_section_not_before_it", "k=1\n[S]\nk=2\n", "S", "k", "3", "k=1\n[S]\nk=3\n");
    // The second [S] has a k, yet the key is added to the first, because a read looks no further
    // than the first section. Changing k=2 instead would give a value that could not be read back.
    row("new_key_in_first_duplicate_section", "[S]\na=1\n[S]\nk=2\n", "S", "k", "9",
        "[S]\na=1\nk=9\n[S]\nk=2\n");
    row("new_key_after_last_key_past_comment", "[S]\na=1\n; c\nb=2\n\n[T]\n", "S", "k", "v",
        "[S]\na=1\n; c\nb=2\nk=v\n\n[T]\n");
    // A section without keys gets the new one directly under its header. The commented k does not
    // count as a key, so it is neither changed nor taken as the last one.
    row("new_key_commented_key_ignored", "[S]\n;k=1\n[T]\n", "S", "k", "2",
        "[S]\nk=2\n;k=1\n[T]\n");
    row("new_key_last_line_without_line_end", "[S]\na=1", "S", "k", "v", "[S]\na=1\nk=v\n");
    row("new_key_header_without_line_end", "[S]", "S", "k", "v", "[S]\nk=v\n");
    // The line end for both the old last line and the new one is taken from the file, here the
    // CRLF after the header. The row above has none to copy and gets an LF.
    row("new_key_crlf_without_line_end", "[S]\r\na=1", "S", "k", "v", "[S]\r\na=1\r\nk=v\r\n");
    row("new_section_last_line_without_line_end", "[S]\na=1", "T", "k", "v",
        "[S]\na=1\n[T]\nk=v\n");
    row("new_section_crlf_without_line_end", "[S]\r\na=1", "T", "k", "v",
        "[S]\r\na=1\r\n[T]\r\nk=v\r\n");
    row("new_section_in_empty_file", "", "T", "k", "v", "[T]\nk=v\n");
    row("new_section_after_comment_only", "; c", "T", "k", "v", "; c\n[T]\nk=v\n");
    row("byte_order_mark_kept_on_replace", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "2",
        "\xEF\xBB\xBF[S]\r\nk=2\r\n");
    row("byte_order_mark_kept_on_new_key", "\xEF\xBB\xBF[S]\na=1\n", "S", "k", "2",
        "\xEF\xBB\xBF[S]\na=1\nk=2\n");
    row("byte_order_mark_alone", "\xEF\xBB\xBF", "T", "k", "v", "\xEF\xBB\xBF[T]\nk=v\n");

    // The special bytes stand inside these values, not at their ends, since a read trims outer
    // blanks and a matching pair of quotes.
    const std::pair<const char *, const char *> roundTrips[] = {
        {"round_trip_semicolon", "a ; b"},
        {"round_trip_equals", "a=b"},
        {"round_trip_inner_quote", "a\"b"},
        {"round_trip_inner_blanks", "a \t b"},
        {"round_trip_high_bytes", "\xE6\xBC\xA2\xFF"}};
    for (const auto &[name, value] : roundTrips)
        row(name, "[S]\nk=1\n", "S", "k", value, QByteArray("[S]\nk=").append(value).append('\n'));
    // A value of just the greatest length must pass through write and read uncut.
    const QByteArray longest(MaxProfileValue, 'z');
    row("round_trip_1023_bytes", "[S]\nk=1\n", "S", "k", longest, "[S]\nk=" + longest + "\n");
}

void TestProfile::writeValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);

    QCOMPARE(Bytes(ProfileWriteValue(Str(before), Str(section), Str(key), Str(value))), after);
    // Reads from the expected text, which also proves the row itself: a wrong table entry would
    // not give the value back.
    QCOMPARE(Bytes(ProfileReadValue(Str(after), Str(section), Str(key))), value);

    // Through an unnamed new file, and a named one as on a file system without them.
    SetFileHooks({.Step = TestStep});
    for (const bool named : {false, true}) {
        NoUnnamedFiles = named;
        // A fresh folder for each pass; otherwise the second would start from the file the first
        // had already changed.
        TFolder folder;
        const std::string path = folder.File("Vantoro.ini");
        QVERIFY(folder.Write("Vantoro.ini", before));
        QVERIFY(WritePrivateProfileString(Str(section), Str(key), Str(value), path));
        QCOMPARE(folder.Read("Vantoro.ini"), after);
        QCOMPARE(Bytes(GetPrivateProfileString(Str(section), Str(key), path)), value);
        // Whichever way the new file was made, no helper file may be left beside the settings.
        QCOMPARE(folder.Entries(), QStringList{"Vantoro.ini"});
    }
}

// A missing file reads as empty and a write creates it. A missing folder reads as empty too, but a
// write does not create it: it fails and leaves the parent folder as it was.
void TestProfile::missingFile()
{
    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    QCOMPARE(GetPrivateProfileString("Configuration", "spnStart", path), std::string());
    QCOMPARE(GetPrivateProfileString("Configuration", "spnStart", folder.File("no/Vantoro.ini")),
             std::string());

    QVERIFY(WritePrivateProfileString("Configuration", "spnStart", "3", path));
    QCOMPARE(folder.Read("Vantoro.ini"), QByteArray("[Configuration]\nspnStart=3\n"));

    QVERIFY(!WritePrivateProfileString("Configuration", "spnStart", "3",
                                       folder.File("no/Vantoro.ini")));
    QCOMPARE(folder.Entries(), QStringList{"Vantoro.ini"});
}

void TestProfile::notRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"directory", "fifo", "link_to_directory", "link_to_fifo"})
        QTest::newRow(kind) << QString(kind);
}

void TestProfile::notRegularFile()
{
    QFETCH(QString, kind);

    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    const bool link = kind.startsWith("link_to_");
    // The real directory or FIFO: at the settings path itself, or beside it when the path is to be
    // a link.
    const std::string made = link ? folder.File("made") : path;
    if (kind.endsWith("directory")) {
        QCOMPARE(::mkdir(made.c_str(), 0755), 0);
        // A file inside must not be mistaken for the settings.
        QVERIFY(folder.Write(link ? "made/Vantoro.ini" : "Vantoro.ini/Vantoro.ini", "[S]\nk=1\n"));
    } else {
        QCOMPARE(::mkfifo(made.c_str(), 0644), 0);
    }
    if (link)
        QCOMPARE(::symlink("made", path.c_str()), 0);
    // For the link kinds this is the type of a symbolic link, so the comparison after the write
    // fails if the link was swapped for a regular file, even with its target untouched.
    const mode_t typeBefore = ModeOf(path) & S_IFMT;
    const QStringList entriesBefore = folder.Entries();

    // A FIFO opened for blocking reading would hang here, with no writer on its other end.
    QCOMPARE(GetPrivateProfileString("S", "k", path), std::string());
    QVERIFY(!WritePrivateProfileString("S", "k", "2", path));

    QCOMPARE(ModeOf(path) & S_IFMT, typeBefore);
    QCOMPARE(ModeOf(made) & S_IFMT, kind.endsWith("fifo") ? mode_t(S_IFIFO) : mode_t(S_IFDIR));
    QCOMPARE(folder.Entries(), entriesBefore);
}

void TestProfile::deviceIsNeverRead()
{
    // Reading /dev/zero would never end.
    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    QCOMPARE(::symlink("/dev/zero", path.c_str()), 0);
    QCOMPARE(GetPrivateProfileString("S", "k", path), std::string());
    // The device by its own name, besides the link above: both ways must be refused.
    QCOMPARE(GetPrivateProfileString("S", "k", "/dev/zero"), std::string());
}

void TestProfile::unprivilegedWrite_data()
{
    QTest::addColumn<int>("fileMode"); // 0: no file
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("written");

    // The first row shows that the child can write at all, so the refusals below are real.
    // Run as root, the file belongs to root and the child is nobody: a replacement would
    // make the file nobody's, so the new bytes go into the file itself.
    QTest::newRow("writable_file_writable_folder") << 0666 << 0777 << true;
    // The group's write bit is what counts when the test runs as root: the file is then given to
    // nobody's group, and others may only read.
    QTest::newRow("group_writable_file_writable_folder") << 0664 << 0777 << true;
    QTest::newRow("read_only_file_writable_folder") << 0444 << 0777 << false;
    // A rewrite needs the old contents to keep the other lines, so permission to write is not
    // enough.
    QTest::newRow("unreadable_file_writable_folder") << 0222 << 0777 << false;
    // No new file can be made beside it: written in place.
    QTest::newRow("writable_file_read_only_folder") << 0666 << 0555 << true;
    QTest::newRow("new_file_read_only_folder") << 0 << 0555 << false;
}

void TestProfile::unprivilegedWrite()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, written);

    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    const QByteArray before = "; mine\n[Configuration]\nspnStart=3\n";
    if (fileMode != 0) {
        QVERIFY(folder.Write("Vantoro.ini", before));
        // Set after the file is filled: a mode of 0444 would stop an ordinary user from writing
        // the contents, and the umask could take bits away at creation.
        QCOMPARE(::chmod(path.c_str(), static_cast<mode_t>(fileMode)), 0);
        // The file is root's and in the group of nobody, as a shared file would be.
        if (const std::optional<TUserIds> nobody = UserIdsOf("nobody"); nobody && ::geteuid() == 0)
            QCOMPARE(::chown(path.c_str(), 0, nobody->Gid), 0);
    }
    const QStringList entriesBefore = folder.Entries();
    const std::string folderPath = folder.Path().toStdString();
    QCOMPARE(::chmod(folderPath.c_str(), static_cast<mode_t>(folderMode)), 0);
    struct stat old {};
    // Checks that the file exists exactly when the row says so, and keeps its owner and group for
    // the comparison after the write.
    QCOMPARE(fileMode != 0, ::stat(path.c_str(), &old) == 0);

    // Root may write any file, so the write runs in a child bound by the permissions.
    const int exitCode = RunAsNobody(
        [&] { return WritePrivateProfileString("Configuration", "spnStart", "5", path) ? 0 : 1; });

    // The folder gets its mode back before any check can return early, as a folder without write
    // permission could not be emptied afterwards by an ordinary user.
    QCOMPARE(::chmod(folderPath.c_str(), 0755), 0);
    QCOMPARE(exitCode, written ? 0 : 1);
    QCOMPARE(folder.Entries(), entriesBefore);
    if (written) {
        QCOMPARE(folder.Read("Vantoro.ini"), QByteArray("; mine\n[Configuration]\nspnStart=5\n"));
        struct stat after {};
        QCOMPARE(::stat(path.c_str(), &after), 0);
        QCOMPARE(after.st_uid, old.st_uid);
        QCOMPARE(after.st_gid, old.st_gid);
        QCOMPARE(after.st_mode & 07777, static_cast<mode_t>(fileMode));
    } else if (fileMode != 0) {
        // The mode is compared before the chmod below changes it. That chmod is needed to read
        // back a file of mode 0222.
        QCOMPARE(ModeOf(path) & 07777, static_cast<mode_t>(fileMode));
        QCOMPARE(::chmod(path.c_str(), 0600), 0);
        QCOMPARE(folder.Read("Vantoro.ini"), before);
    }
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
