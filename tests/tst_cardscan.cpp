// The loader's fast scans held to the plain card-line rules (CardPlaces): each byte the
// rules look at, and the Shift-JIS bytes that decide whether a "|" is a separator, at
// every offset of more than three 64-byte blocks and as the last bytes of the text, in
// card lists that are otherwise valid in their encoding, with both line conventions. The
// scans look at 16 or 32 bytes at a time and carry a lead byte from one 64-byte block to
// the next, so a fault there shows only at some offsets.

#include "base/cpu.h"
#include "studylist/cardline.h"
#include "studylist/cardscan.h"
#include "studylist/encoding.h"

#include <QTest>

#include <array>

using namespace Vantoro::StudyList;

namespace {

#if defined(VANTORO_FAST_CARD_SCAN)
using TScan = TScanFindings (*)(std::string_view, bool, TListEncoding, std::vector<TCardPlace> &);
#else
using TScan = void *;
#endif

struct TScanPath {
    const char *Name;
    TScan Scan; // nullptr where this build has no such path
    bool Runs;  // whether this processor runs it
    const char *NotRun;
};

const std::array<TScanPath, 2> &ScanPaths()
{
    // Asked once: the processor does not change while the test runs.
    static const std::array<TScanPath, 2> paths{{
#if defined(VANTORO_FAST_CARD_SCAN)
        {"sse2", ScanCardsSse2, true, nullptr},
#else
        {"sse2", nullptr, false, "this build has no fast scan (portable): it loads by CardPlaces"},
#endif
#if defined(VANTORO_FAST_CARD_SCAN_AVX2)
        {"avx2", ScanCardsAvx2, Vantoro::Base::HasAvx2(), "this processor has no AVX2"},
#else
        {"avx2", nullptr, false, "this build has no AVX2 scan (portable, or not x86-64)"},
#endif
    }};
    return paths;
}

constexpr qsizetype LastOffset = 3 * 64 + 8;
constexpr qsizetype Suffixes[] = {0, 70};

enum class TFiller { OneLine, CrLfCards, LfCards };

// Exactly n bytes of a card list valid in its encoding, cut only between characters:
// one long line of ASCII, or cards with a key, kanji and kana, ended by CR LF or LF. The
// Shift-JIS cards' 竹 is 92 7C, a "|" that is no separator.
QByteArray Filler(qsizetype n, TFiller filler, TListEncoding encoding)
{
    const bool shiftJis = encoding == TListEncoding::ShiftJis;
    const char *const take = shiftJis ? "\x92\x7C" : "\xE7\xAB\xB9";
    const char *const ta = shiftJis ? "\x82\xBD" : "\xE3\x81\x9F";
    const char *const ke = shiftJis ? "\x82\xAF" : "\xE3\x81\x91";
    const char *const end = filler == TFiller::CrLfCards ? "\r\n" : "\n";
    const QList<QByteArray> card{"k", "=", take, "|", ta, ke, "|", "b", "a", "m", "b", "o", end};
    QByteArray bytes;
    for (qsizetype k = 0; filler != TFiller::OneLine; ++k) {
        const QByteArray &unit = card[k % card.size()];
        if (bytes.size() + unit.size() > n)
            break;
        bytes += unit;
    }
    return bytes + QByteArray(n - bytes.size(), 'a');
}

const char *FillerName(TFiller filler)
{
    switch (filler) {
    case TFiller::OneLine:
        return "one-line";
    case TFiller::CrLfCards:
        return "CR LF";
    case TFiller::LfCards:
        return "LF";
    }
    return "";
}

// The first fault that check(text, unixLines, encoding) finds, with where the piece was,
// for the piece at every offset in every filler, read with both line conventions in both
// encodings; empty when there is none. check gives an empty string for a right answer,
// else what it got.
template <class F> QString FirstFault(const QByteArray &piece, F &&check)
{
    for (const TListEncoding encoding : {TListEncoding::Utf8, TListEncoding::ShiftJis})
        for (const TFiller filler : {TFiller::OneLine, TFiller::CrLfCards, TFiller::LfCards})
            for (const bool unixLines : {false, true})
                for (qsizetype offset = 0; offset <= LastOffset; ++offset)
                    for (const qsizetype suffix : Suffixes) {
                        const QByteArray text = Filler(offset, filler, encoding) + piece +
                                                Filler(suffix, filler, encoding);
                        const QString fault =
                            check(std::string_view(text.constData(), std::size_t(text.size())),
                                  unixLines, encoding);
                        if (!fault.isEmpty())
                            return QString("%1 at offset %2 of %3 bytes of %4 %5 text read "
                                           "with %6 line ends: %7")
                                .arg(QString::fromLatin1(piece.toHex(' ')))
                                .arg(offset)
                                .arg(text.size())
                                .arg(FillerName(filler),
                                     encoding == TListEncoding::Utf8 ? "UTF-8" : "Shift-JIS",
                                     unixLines ? "LF" : "CR", fault);
                    }
    return {};
}

} // namespace

class TestCardScan : public QObject {
    Q_OBJECT

private slots:
    void fastScansAtEveryOffset_data();
    void fastScansAtEveryOffset();
};

void TestCardScan::fastScansAtEveryOffset_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("piece");
    const QList<std::pair<const char *, QByteArray>> pieces{
        {"cr", "\r"},
        {"lf", "\n"},
        {"cr_lf", "\r\n"},
        {"cr_cr_lf", "\r\r\n"},
        {"lf_cr", "\n\r"},
        {"bar", "|"},
        {"four_bars", "||||"},
        {"equals", "="},
        {"key_then_bar", "k=x|"},
        {"end_mark_1a", "\x1A"},
        {"nul", QByteArray(1, '\0')}, // the scans pad with NUL
        {"lead_81_then_bar", "\x81|"},
        {"lead_9f_then_bar", "\x9F|"},
        {"lead_e0_then_bar", "\xE0|"},
        {"lead_fc_then_bar", "\xFC|"},
        {"two_leads_then_bar", "\x81\x81|"},
        {"three_leads_then_bar", "\x81\x81\x81|"},
        {"lead_then_cr", "\x92\r"},
        {"lead_then_lf", "\x92\n"},
        {"lead_then_equals", "\x92="},
        {"lead_alone", "\x92"},
        {"halfwidth_kana_then_bar", "\xB1|"},
        {"lone_80", "\x80"},
        {"lone_a0", "\xA0"},
        {"lone_fd", "\xFD"},
        {"lone_ff", "\xFF"},
        {"utf8_kanji", "\xE7\xAB\xB9"},
        {"utf8_emoji", "\xF0\x9F\x98\x80"},
        {"utf8_cut", "\xF0\x9F\x98"},
    };
    const auto &paths = ScanPaths();
    for (int path = 0; path < int(paths.size()); ++path)
        for (const auto &[name, bytes] : pieces)
            QTest::addRow("%s/%s", paths[std::size_t(path)].Name, name) << path << bytes;
}

void TestCardScan::fastScansAtEveryOffset()
{
    QFETCH(int, path);
    QFETCH(QByteArray, piece);
    const TScanPath &scan = ScanPaths()[std::size_t(path)];
    if (!scan.Runs)
        QSKIP(scan.NotRun);
#if defined(VANTORO_FAST_CARD_SCAN)
    std::vector<TCardPlace> fast;
    const QString fault = FirstFault(piece, [&](std::string_view text, bool unixLines,
                                                TListEncoding encoding) {
        // Read as a Unix file, a text with a CR stops there and is read again.
        const bool stops = unixLines && text.find('\r') != std::string_view::npos;
        const bool valid = encoding == TListEncoding::Utf8 || CountShiftJisFailures(text) == 0;
        fast.clear();
        const TScanFindings found = scan.Scan(text, unixLines, encoding, fast);
        const QString what = QString("the %1 scan ").arg(scan.Name);
        if (found.FoundCr != stops)
            return what + (stops ? "found no CR" : "found a CR");
        if (!stops && found.ValidShiftJis != valid)
            return what + (valid ? "says it is no valid Shift-JIS" : "says it is valid Shift-JIS");
        if (!stops && fast != CardPlaces(text, unixLines, encoding))
            return what + "gives other cards than CardPlaces";
        return QString();
    });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
#endif
}

QTEST_GUILESS_MAIN(TestCardScan)
#include "tst_cardscan.moc"
