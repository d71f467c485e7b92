#include "studylist/display.h"
#include "studylist/errors.h"
#include "studylist/kanjilist.h"
#include "studylist/strparse.h"
#include "testsupport.h"

#include <cerrno>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using TRecords = QList<QByteArrayList>;

namespace {

TRecords Records(const TRecordSet &set)
{
    TRecords records;
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        QByteArrayList record;
        for (TColumn column : {TColumn::Kanji, TColumn::Pronunciation, TColumn::Meaning}) {
            const std::string_view text = set.Text(i, column);
            record << QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        }
        records << record;
    }
    return records;
}

QString ErrorOf(const std::string &path)
{
    try {
        LoadKanjiList(path);
    } catch (const EInOutError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestKanjiList : public QObject {
    Q_OBJECT

private slots:
    void lineAndFieldRules_data();
    void lineAndFieldRules();
    void longLines_data();
    void longLines();
    void shiftJisSplitMatchesBytewiseOutsideCharacters();
    void openErrors_data();
    void openErrors();
    void unreadableList();
    void listIndexError();
    void displayText_data();
    void displayText();
};

void TestKanjiList::lineAndFieldRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TRecords>("records");
    QTest::addColumn<bool>("shiftJis");
    QTest::addColumn<bool>("unixLines");

    const QByteArrayList abc{"a", "b", "c"}, def{"d", "e", "f"}, none{"", "", ""};
    QTest::newRow("crlf_terminated")
        << QByteArray("a|b|c\r\nd|e|f\r\n") << TRecords{abc, def} << false << false;
    QTest::newRow("crlf_last_line_unterminated")
        << QByteArray("a|b|c\r\nd|e|f") << TRecords{abc, def} << false << false;
    QTest::newRow("crlf_last_line_cr_only")
        << QByteArray("a|b|c\r\nd|e|f\r") << TRecords{abc, def} << false << false;
    QTest::newRow("cr_only") << QByteArray("a|b|c\rd|e|f\r") << TRecords{abc, def} << false
                             << false;
    QTest::newRow("two_crlf_at_end")
        << QByteArray("a|b|c\r\n\r\n") << TRecords{abc, none} << false << false;
    QTest::newRow("cr_cr_lf_gives_empty_record")
        << QByteArray("a|b|c\r\r\nd|e|f") << TRecords{abc, none, def} << false << false;
    QTest::newRow("empty_line_in_middle")
        << QByteArray("a|b|c\r\n\r\nd|e|f\r\n") << TRecords{abc, none, def} << false << false;
    QTest::newRow("lone_lf_stays_in_crlf_file")
        << QByteArray("a\nx|b|c\r\nd|e|f\r\n") << TRecords{{"a\nx", "b", "c"}, def} << false
        << false;
    QTest::newRow("lf_only_file_one_record_per_line")
        << QByteArray("a|b|c\nd|e|f\n") << TRecords{abc, def} << false << true;
    QTest::newRow("lf_only_file_empty_line")
        << QByteArray("a|b|c\n\nd|e|f") << TRecords{abc, none, def} << false << true;
    QTest::newRow("cr_after_end_mark_does_not_count")
        << QByteArray("a|b|c\nd|e|f\x1A\r\n") << TRecords{abc, def} << false << true;
    QTest::newRow("end_mark_at_line_start") << QByteArray("a|b|c\r\n\x1A"
                                                          "d|e|f\r\n")
                                            << TRecords{abc} << false << false;
    QTest::newRow("end_mark_inside_line")
        << QByteArray("a|b|c\r\nd|e\x1A|f\r\n") << TRecords{abc, {"d", "e", ""}} << false << false;
    QTest::newRow("end_mark_first_byte") << QByteArray("\x1A"
                                                       "a|b|c")
                                         << TRecords{} << false << false;
    QTest::newRow("empty_file") << QByteArray() << TRecords{} << false << false;
    QTest::newRow("key_prefix") << QByteArray("L1-01=a|b|c\r\n") << TRecords{abc} << false << false;
    QTest::newRow("equals_inside_meaning")
        << QByteArray("a|b|x=y z") << TRecords{{"y z", "", ""}} << false << false;
    QTest::newRow("key_and_equals_only") << QByteArray("key=") << TRecords{none} << false << false;
    QTest::newRow("second_equals_kept")
        << QByteArray("k=a=b|c") << TRecords{{"a=b", "c", ""}} << false << false;
    QTest::newRow("four_fields_keep_three")
        << QByteArray("a|b|c|d") << TRecords{abc} << false << false;
    QTest::newRow("no_separator") << QByteArray("abc") << TRecords{{"abc", "", ""}} << false
                                  << false;
    QTest::newRow("blanks_kept") << QByteArray(" a | b |c ") << TRecords{{" a ", " b ", "c "}}
                                 << false << false;
    QTest::newRow("utf8_with_bom") << QByteArray("\xEF\xBB\xBF竹|たけ|bamboo\n")
                                   << TRecords{{"竹", "たけ", "bamboo"}} << false << true;
    QTest::newRow("utf8_without_bom")
        << QByteArray("竹|たけ|bamboo") << TRecords{{"竹", "たけ", "bamboo"}} << false << false;
    // 竹 is 0x92 0x7C and ポ is 0x83 0x7C in Shift-JIS: the 0x7C is no separator there.
    QTest::newRow("shiftjis_trail_byte_7c")
        << QByteArray("\x92\x7C|\x82\xBD\x82\xAF|bamboo\r\n\x83\x7C\x83\x93|pon|x")
        << TRecords{{"\x92\x7C", "\x82\xBD\x82\xAF", "bamboo"}, {"\x83\x7C\x83\x93", "pon", "x"}}
        << true << false;
    QTest::newRow("shiftjis_halfwidth_kana_then_separator")
        << QByteArray("\xB1|\xB2|\xB3") << TRecords{{"\xB1", "\xB2", "\xB3"}} << true << false;
    QTest::newRow("shiftjis_lead_byte_at_line_end")
        << QByteArray("\x92\r\n\x92") << TRecords{{"\x92", "", ""}, {"\x92", "", ""}} << true
        << false;
    QTest::newRow("bom_of_shiftjis_file_is_kept")
        << QByteArray("\xEF\xBB\xBF\x92\x7C|x") << TRecords{{"\xEF\xBB\xBF\x92\x7C", "x", ""}}
        << true << false;
}

void TestKanjiList::lineAndFieldRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TRecords, records);
    QFETCH(bool, shiftJis);
    QFETCH(bool, unixLines);

    TWorkFolder folder;
    folder.Write(KanjiListFileName, bytes);
    const TRecordSet set = LoadKanjiList();
    QCOMPARE(Records(set), records);
    QCOMPARE(set.Encoding() == TListEncoding::ShiftJis, shiftJis);
    QCOMPARE(set.UnixLines(), unixLines);
}

void TestKanjiList::longLines_data()
{
    QTest::addColumn<int>("length");
    for (int length : {255, 256, 510, 4096, 100000})
        QTest::addRow("line_of_%d_bytes", length) << length;
}

void TestKanjiList::longLines()
{
    QFETCH(int, length);
    QByteArray line(length, 'k');
    line[length / 2] = '|';
    TWorkFolder folder;
    folder.Write(KanjiListFileName, "a|b|c\r\n" + line + "\r\nd|e|f");
    const TRecordSet set = LoadKanjiList();
    QCOMPARE(set.Count(), 3);
    QCOMPARE(set.Text(1, TColumn::Kanji).size() + set.Text(1, TColumn::Pronunciation).size(),
             std::size_t(length - 1));
    QCOMPARE(set.Text(2, TColumn::Meaning), std::string_view("f"));
}

void TestKanjiList::shiftJisSplitMatchesBytewiseOutsideCharacters()
{
    // Without lead bytes the Shift-JIS split is exactly the bytewise field rule.
    for (const char *line : {"", "|", "a||b", "||||", "x|y|z|w", " a | b "}) {
        const TCardFields fields = SplitCardLine(line, TListEncoding::ShiftJis);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(fields.Field[k], StrGetFieldView(line, k + 1, '|'));
    }
}

void TestKanjiList::openErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing"
                             << "ﾌｧｲﾙが見つかりません";
    QTest::newRow("dangling_symlink") << "dangling"
                                      << "ﾌｧｲﾙが見つかりません";
    QTest::newRow("directory") << "directory"
                               << "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
    QTest::newRow("fifo_does_not_hang") << "fifo"
                                        << "I/O ｴﾗｰ (22)";
    QTest::newRow("path_through_a_file") << "notdir"
                                         << "不正なﾌｧｲﾙ名です";
}

void TestKanjiList::openErrors()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    TWorkFolder folder;
    std::string path = KanjiListFileName;
    if (kind == "dangling")
        QCOMPARE(::symlink("nowhere.txt", path.c_str()), 0);
    else if (kind == "directory")
        QCOMPARE(::mkdir(path.c_str(), 0755), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
    else if (kind == "notdir") {
        folder.Write("plain", "x");
        path = "plain/kanjilst.txt";
    }
    QCOMPARE(ErrorOf(path), text);
}

void TestKanjiList::unreadableList()
{
    TWorkFolder folder;
    OpenToAll(folder.Path());
    folder.Write(KanjiListFileName, "a|b|c\r\n");
    QCOMPARE(::chmod(KanjiListFileName, 0), 0);
    const int code = RunAsNobody([] {
        try {
            LoadKanjiList();
        } catch (const EInOutError &error) {
            return error.ErrorCode();
        }
        return 0;
    });
    QCOMPARE(code, EACCES);
    QCOMPARE(InOutErrorText(code), std::string("ﾌｧｲﾙへのｱｸｾｽが拒否されました"));
    QCOMPARE(InOutErrorText(EIO), std::string("I/O ｴﾗｰ (5)"));
    QCOMPARE(InOutErrorText(EMFILE), std::string("ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"));
}

void TestKanjiList::listIndexError()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, "a|b|c\r\nd|e|f");
    const TRecordSet set = LoadKanjiList();
    const TFieldList meanings(set, TColumn::Meaning);
    QCOMPARE(meanings[1], std::string_view("f"));
    for (long long index : {-1LL, 2LL}) {
        try {
            (void)meanings[index];
            QFAIL("no error for an index outside the set");
        } catch (const EListIndexError &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QString("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (%1)").arg(index));
        }
    }
}

void TestKanjiList::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shiftJis");
    QTest::addColumn<QString>("shown");
    QTest::newRow("utf8") << QByteArray("竹") << false << QString("竹");
    QTest::newRow("shiftjis") << QByteArray("\x92\x7C\x83\x7C") << true << QString("竹ポ");
    QTest::newRow("lf_visible") << QByteArray("a\nb") << false << QString("a\u240Ab");
    QTest::newRow("tab_visible") << QByteArray("a\tb") << false << QString("a\u2409b");
    QTest::newRow("bad_shiftjis_byte") << QByteArray("\x80") << true << QString("\uFFFD");
    QTest::newRow("exactly_256") << QByteArray(256, 'x') << false << QString(256, 'x');
    QTest::newRow("cut_after_256")
        << QByteArray(100000, 'x') << false << QString(256, 'x') + "\u2026";
    QTest::newRow("cut_counts_characters")
        << QByteArray("竹").repeated(300) << false << QString("竹").repeated(256) + "\u2026";
}

void TestKanjiList::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shiftJis);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText(std::string_view(bytes.data(), bytes.size()),
                         shiftJis ? TListEncoding::ShiftJis : TListEncoding::Utf8),
             shown);
}

QTEST_GUILESS_MAIN(TestKanjiList)
#include "tst_kanjilist.moc"
