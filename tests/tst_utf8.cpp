// The UTF-8 check on every path built, and the encoding decision's count of failing bytes,
// held to the rules of base/utf8.h: each sequence worth telling apart, valid or not, at
// every offset of more than three 64-byte blocks and as the last bytes of the text, in
// text that is otherwise valid. The vector checks read 16, 32 and 64 bytes at a time and
// carry what a block ends in to the next, so a fault there shows only at some offsets.

#include "base/cpu.h"
#include "base/utf8.h"
#include "studylist/encoding.h"

#include <QFile>
#include <QTest>

#include <array>
#include <cstring>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;

namespace {

struct TUtf8Path {
    const char *Name;
    bool (*Check)(std::string_view); // nullptr where this build has no such path
    bool Runs;                       // whether this processor runs it
    const char *NotRun;              // why not, said in the test's output
};

const std::array<TUtf8Path, 3> &Utf8Paths()
{
    // Asked once: the processor does not change while the test runs.
    static const std::array<TUtf8Path, 3> paths{{
        {"bytewise", IsValidUtf8Bytewise, true, nullptr},
#if defined(VANTORO_FAST_UTF8)
        {"ssse3", IsValidUtf8Ssse3, HasSsse3(), "this processor has no SSSE3"},
#else
        {"ssse3", nullptr, false, "this build has no SSSE3 check (portable, or not x86)"},
#endif
#if defined(VANTORO_FAST_UTF8_AVX2)
        {"avx2", IsValidUtf8Avx2, HasAvx2(), "this processor has no AVX2"},
#else
        {"avx2", nullptr, false, "this build has no AVX2 check (portable, or not x86-64)"},
#endif
    }};
    return paths;
}

// Every piece is tried after 0 to LastOffset bytes of filler, then at the end of the text
// and before a whole block of filler.
constexpr qsizetype LastOffset = 3 * 64 + 8;
constexpr qsizetype Suffixes[] = {0, 70};

// Exactly n bytes of valid UTF-8: plain ASCII, which takes the vector checks' shortcut
// for a block without a high bit, or ASCII mixed with characters of two, three and four
// bytes, which takes their full rules in every block.
QByteArray Filler(qsizetype n, bool mixed)
{
    static const char *const Characters[] = {"a", "\xC3\xA9",        "b", "\xE7\xAB\xB9",
                                             "c", "\xF0\x9F\x98\x80"};
    QByteArray bytes;
    for (std::size_t k = 0; mixed; ++k) {
        const char *character = Characters[k % std::size(Characters)];
        if (bytes.size() + qsizetype(std::strlen(character)) > n)
            break;
        bytes += character;
    }
    return bytes + QByteArray(n - bytes.size(), 'x');
}

// The first fault that check(text) finds, with where the piece was, for the piece at
// every offset in both fillers; empty when there is none. check gives an empty string
// for a right answer, else what it got.
template <class F> QString FirstFault(const QByteArray &piece, F &&check)
{
    for (const bool mixed : {false, true})
        for (qsizetype offset = 0; offset <= LastOffset; ++offset)
            for (const qsizetype suffix : Suffixes) {
                const QByteArray text = Filler(offset, mixed) + piece + Filler(suffix, mixed);
                const QString fault =
                    check(std::string_view(text.constData(), std::size_t(text.size())));
                if (!fault.isEmpty())
                    return QString("%1 at offset %2 of %3 bytes of %4 text: %5")
                        .arg(QString::fromLatin1(piece.toHex(' ')))
                        .arg(offset)
                        .arg(text.size())
                        .arg(mixed ? "mixed" : "ASCII", fault);
            }
    return {};
}

struct TPiece {
    const char *Name;
    QByteArray Bytes;
    bool Valid;
    int Failures; // bytes that begin no valid sequence, each judged on its own
};

const QList<TPiece> &Pieces()
{
    static const QList<TPiece> pieces{
        {"nul", QByteArray(1, '\0'), true, 0}, // the vector checks pad with NUL
        {"del_7f", "\x7F", true, 0},
        {"c2_80_least_two_byte", "\xC2\x80", true, 0},
        {"c2_bf_highest_second_byte", "\xC2\xBF", true, 0},
        {"df_bf_last_two_byte", "\xDF\xBF", true, 0},
        {"e0_a0_80_least_three_byte", "\xE0\xA0\x80", true, 0},
        {"e3_80_80_ideographic_space", "\xE3\x80\x80", true, 0},
        {"ed_9f_bf_below_surrogates", "\xED\x9F\xBF", true, 0},
        {"ee_80_80_above_surrogates", "\xEE\x80\x80", true, 0},
        {"ef_bf_bf_last_three_byte", "\xEF\xBF\xBF", true, 0},
        {"f0_90_80_80_least_four_byte", "\xF0\x90\x80\x80", true, 0},
        {"f0_9f_98_80_emoji", "\xF0\x9F\x98\x80", true, 0},
        {"f3_bf_bf_bf", "\xF3\xBF\xBF\xBF", true, 0},
        {"f4_80_80_80_highest_lead", "\xF4\x80\x80\x80", true, 0},
        {"f4_8f_bf_bf_last_code_point", "\xF4\x8F\xBF\xBF", true, 0},
        {"continuation_80_alone", "\x80", false, 1},
        {"continuation_bf_alone", "\xBF", false, 1},
        {"two_byte_then_extra_continuation", "\xC2\x80\x80", false, 1},
        {"c0_af_overlong_two_byte", "\xC0\xAF", false, 2},
        {"c1_bf_overlong_two_byte", "\xC1\xBF", false, 2},
        {"e0_9f_bf_overlong_three_byte", "\xE0\x9F\xBF", false, 3},
        {"f0_8f_bf_bf_overlong_four_byte", "\xF0\x8F\xBF\xBF", false, 4},
        {"ed_a0_80_first_surrogate", "\xED\xA0\x80", false, 3},
        {"ed_bf_bf_last_surrogate", "\xED\xBF\xBF", false, 3},
        {"f4_90_80_80_above_10ffff", "\xF4\x90\x80\x80", false, 4},
        {"f5_80_80_80_lead_above_f4", "\xF5\x80\x80\x80", false, 4},
        {"fe", "\xFE", false, 1},
        {"ff", "\xFF", false, 1},
        {"c2_cut", "\xC2", false, 1},
        {"e3_80_cut", "\xE3\x80", false, 2},
        {"f0_9f_98_cut", "\xF0\x9F\x98", false, 3},
        {"e3_then_ascii",
         "\xE3"
         "A",
         false, 1},
        {"f0_9f_98_then_ascii",
         "\xF0\x9F\x98"
         "A",
         false, 3},
        {"lead_before_a_whole_sequence", "\xE3\xE3\x80\x80", false, 1},
    };
    return pieces;
}

} // namespace

class TestUtf8 : public QObject {
    Q_OBJECT

private slots:
    void everyPathAtEveryOffset_data();
    void everyPathAtEveryOffset();
    void failureCountAtEveryOffset_data();
    void failureCountAtEveryOffset();
    void processorFeaturesAsTheSystemSaysThem();
};

void TestUtf8::everyPathAtEveryOffset_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("valid");
    const auto &paths = Utf8Paths();
    for (int path = 0; path < int(paths.size()); ++path)
        for (const TPiece &piece : Pieces())
            QTest::addRow("%s/%s", paths[std::size_t(path)].Name, piece.Name)
                << path << piece.Bytes << piece.Valid;
}

void TestUtf8::everyPathAtEveryOffset()
{
    QFETCH(int, path);
    QFETCH(QByteArray, piece);
    QFETCH(bool, valid);
    const TUtf8Path &check = Utf8Paths()[std::size_t(path)];
    if (!check.Runs)
        QSKIP(check.NotRun);
    const QString fault = FirstFault(piece, [&](std::string_view text) {
        return check.Check(text) == valid
                   ? QString()
                   : QString("the %1 check says %2").arg(check.Name, valid ? "invalid" : "valid");
    });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestUtf8::failureCountAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("failures");
    for (const TPiece &piece : Pieces())
        QTest::newRow(piece.Name) << piece.Bytes << piece.Failures;
}

void TestUtf8::failureCountAtEveryOffset()
{
    QFETCH(QByteArray, piece);
    QFETCH(int, failures);
    const QString fault = FirstFault(piece, [&](std::string_view text) {
        const std::size_t counted = CountUtf8Failures(text);
        return counted == std::size_t(failures)
                   ? QString()
                   : QString("%1 failing bytes counted, want %2").arg(counted).arg(failures);
    });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestUtf8::processorFeaturesAsTheSystemSaysThem()
{
    // A fast path the processor could run but is never chosen would leave it untested and
    // unused: the features asked of the processor are those the kernel lists for it.
#if defined(VANTORO_FAST_UTF8)
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly))
        QSKIP("no /proc/cpuinfo to compare with");
    QByteArray flags;
    for (const QByteArray &line : cpuinfo.readAll().split('\n'))
        if (line.startsWith("flags")) {
            flags = " " + line.mid(line.indexOf(':') + 1).simplified() + " ";
            break;
        }
    if (flags.isEmpty())
        QSKIP("/proc/cpuinfo lists no flags");
    QCOMPARE(HasSsse3(), flags.contains(" ssse3 "));
#if defined(VANTORO_FAST_UTF8_AVX2)
    QCOMPARE(HasAvx2(), flags.contains(" avx2 "));
#endif
#else
    QSKIP("this build has no fast path (portable)");
#endif
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
