// The importer's steps on inputs that cost other readers time in the square of their
// size, each at one size and at four times it.
//
// A step whose time grows linearly takes the same time per byte at both sizes; one that
// grows with the square takes four times as long per byte at the larger. Each figure is
// the time per byte at 4× set beside the time per byte at 1×, in the same run, and the
// goal is at most 1.5×. The inputs: delimited records that each reopen a quote the next
// line closes, HTML fields of many "&", "<a" or "<!--" without an end, a KANJIDIC line of
// many distinct readings, and a card of many distinct characters Shift-JIS lacks, written
// in Shift-JIS with and without --replace.
//
// A set of distinct readings that outgrows the processor's caches costs a little more per
// reading however it is kept, so the readings start at a size beyond the caches.

#include "benchsupport.h"
#include "import/cardwriter.h"
#include "import/htmltext.h"
#include "import/kanjidic.h"
#include "import/table.h"

#include <QString>

#include <malloc.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Vantoro::Import;

namespace {

using vbench::Fixed;
using vbench::TRow;

struct TInput {
    std::string Key;
    std::string Title;
    std::string Unit;  // what the size counts
    std::size_t Count; // at 1×
    // Makes the input of n units and returns the step that reads it.
    std::function<std::function<void()>(std::size_t n, std::size_t &bytes)> Make;
};

struct TCase {
    std::string Key;
    std::size_t Bytes = 0;
    std::function<void()> Step;
};

void BM_Step(benchmark::State &state, const TCase *input)
{
    for (auto _ : state)
        input->Step();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Bytes));
}

std::function<void()> Html(const QString &field, std::size_t &bytes)
{
    bytes = static_cast<std::size_t>(field.size());
    return [field] { benchmark::DoNotOptimize(HtmlToPlainText(field).size()); };
}

// n distinct kana readings, two or three katakana each, as one line of KANJIDIC.
std::string ManyReadings(std::size_t n)
{
    QString line = QStringLiteral("亜 3021 U4e9c G8 S7");
    for (std::size_t i = 0; i < n; ++i) {
        line += u' ';
        std::size_t rest = i;
        do {
            line += QChar(0x30A2 + static_cast<int>(rest % 80));
            rest /= 80;
        } while (rest != 0);
        line += QChar(0x30F3);
    }
    return (line + QStringLiteral(" {Asia}\n")).toStdString();
}

// One card whose meaning holds n distinct characters Shift-JIS lacks (CJK Extension B).
std::vector<TImportCard> ManyLacking(std::size_t n, std::size_t &bytes)
{
    TImportCard card;
    card.Field[0] = QStringLiteral("山");
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = 0x20000 + static_cast<char32_t>(i);
        card.Field[2] += QString::fromUcs4(&c, 1);
    }
    bytes = static_cast<std::size_t>(card.Field[2].toUtf8().size());
    return {card};
}

const std::vector<TInput> &Inputs()
{
    static const std::vector<TInput> inputs{
        {"csv_reopened_quotes", "CSV records that each reopen a quote (a\",\")", "lines", 12'500,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             std::string text;
             for (std::size_t i = 0; i < n; ++i)
                 text += "a\",\"\n";
             bytes = text.size();
             TTableOptions options;
             options.Separator = ',';
             return [text, options] {
                 benchmark::DoNotOptimize(ConvertTable(text, options).Cards.size());
             };
         }},
        {"html_ampersands", "HTML field of \"&\" without \";\"", "characters", 250'000,
         [](std::size_t n, std::size_t &bytes) {
             return Html(QString(qsizetype(n), u'&'), bytes);
         }},
        {"html_open_tags", "HTML field of \"<a\" without \">\"", "tags", 125'000,
         [](std::size_t n, std::size_t &bytes) {
             return Html(QStringLiteral("<a").repeated(qsizetype(n)), bytes);
         }},
        {"html_open_comments", "HTML field of \"<!--\" without \"-->\"", "comments", 62'500,
         [](std::size_t n, std::size_t &bytes) {
             return Html(QStringLiteral("<!--").repeated(qsizetype(n)), bytes);
         }},
        {"kanjidic_readings", "KANJIDIC line of distinct readings", "readings", 150'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const std::string line = ManyReadings(n);
             bytes = line.size();
             TKanjidicOptions options;
             options.Encoding = TInputEncoding::Utf8;
             return [line, options] {
                 benchmark::DoNotOptimize(ConvertKanjidic(line, options).Cards.size());
             };
         }},
        {"shift_jis_lacking", "Shift-JIS card of distinct characters it lacks", "characters",
         10'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const std::vector<TImportCard> cards = ManyLacking(n, bytes);
             return [cards] {
                 benchmark::DoNotOptimize(
                     WriteCardList(cards, {TOutputEncoding::ShiftJis, false}).Notes.size());
             };
         }},
        {"shift_jis_lacking_replaced", "the same with --replace", "characters", 10'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const std::vector<TImportCard> cards = ManyLacking(n, bytes);
             return [cards] {
                 benchmark::DoNotOptimize(
                     WriteCardList(cards, {TOutputEncoding::ShiftJis, true}).Bytes.size());
             };
         }},
    };
    return inputs;
}

} // namespace

int main(int argc, char **argv)
{
    // Every size keeps its memory in the heap from one repetition to the next. Left to
    // themselves, glibc would keep the blocks of the small inputs there and hand the large
    // ones back to the system after each run, so that only the large inputs paid for
    // their pages again and again: a cost of the allocator, not of the step measured.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<TCase> cases;
    cases.reserve(Inputs().size() * 2);
    for (const TInput &input : Inputs()) {
        for (const std::size_t scale : {1, 4}) {
            TCase &run = cases.emplace_back();
            run.Key = input.Key + "/" + std::to_string(scale) + "x";
            run.Step = input.Make(input.Count * scale, run.Bytes);
            std::cout << run.Key << ": " << vbench::Grouped(input.Count * scale) << " "
                      << input.Unit << ", " << vbench::Grouped(run.Bytes) << " bytes\n";
        }
    }
    for (const TCase &run : cases)
        benchmark::RegisterBenchmark(run.Key.c_str(), BM_Step, &run)->Unit(benchmark::kMillisecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    for (std::size_t i = 0; i < Inputs().size(); ++i) {
        const TCase &one = cases[2 * i], &four = cases[2 * i + 1];
        const double small = collector.Median(one.Key), large = collector.Median(four.Key);
        if (std::isnan(small) || std::isnan(large))
            continue;
        const double ratio =
            (large / static_cast<double>(four.Bytes)) / (small / static_cast<double>(one.Bytes));
        rows.push_back({Inputs()[i].Title + ": time per byte, 4× against 1×",
                        "4× " + vbench::Duration(large), "1× " + vbench::Duration(small),
                        Fixed(ratio, 2) + "× the time per byte", "≤ 1.5×",
                        vbench::Verdict(ratio <= 1.5)});
    }
    vbench::PrintTable("Importer on inputs of quadratic cost elsewhere", rows);
    return 0;
}
