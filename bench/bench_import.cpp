// The importer's steps on inputs that cost other readers time in the square of their
// size, each at one size and at four times it.
//
// A step whose time grows linearly takes the same time per byte at both sizes; one that
// grows with the square takes four times as long per byte at the larger. Each figure is
// the time per byte at 4× set beside the time per byte at 1×, in the same run, and the
// goal is at most 1.5×. The inputs: delimited records that each reopen a quote the next
// line closes, HTML fields of many "&", "<a" or "<!--" without an end, a KANJIDIC line of
// many distinct readings, a card of many distinct characters Shift-JIS lacks, written
// in Shift-JIS with and without --replace, table rows and KANJIDIC lines ended by CR
// alone, a text of bare CRs, a KVTML file of many identifiers, and the history of a
// review list.
//
// A set of distinct readings that outgrows the processor's caches costs a little more per
// reading however it is kept, so the readings start at a size beyond the caches.

#include "benchsupport.h"
#include "import/cardwriter.h"
#include "import/htmltext.h"
#include "import/kanjidic.h"
#include "import/kvtml.h"
#include "import/review.h"
#include "import/table.h"

#include <QString>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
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

// n KANJIDIC lines, each ended by a CR alone, as old Mac files end them.
std::string KanjidicCrLines(std::size_t n)
{
    std::string text;
    const std::string line =
        QStringLiteral("山 3B33 U5c71 G1 S3 サン やま {mountain}\r").toStdString();
    text.reserve(line.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        text += line;
    return text;
}

// A KVTML file of n identifiers and one entry with a translation in each.
std::string ManyIdentifiers(std::size_t n)
{
    std::string identifiers, translations;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        identifiers += "<identifier id=\"" + id + "\"><name>L" + id + "</name></identifier>\n";
        translations += "<translation id=\"" + id + "\"><text>t" + id + "</text></translation>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvtml version=\"2.0\">\n"
           "<identifiers>\n" +
           identifiers + "</identifiers>\n<entries>\n<entry id=\"0\">" + translations +
           "</entry>\n</entries>\n</kvtml>\n";
}

// A list of 2 000 cards and a history of n lines over them, a minute apart and ending at
// now. Each card is missed in one of every three of its lines, so every card keeps being
// looked up and none is learned.
struct THistory {
    std::string List, History;
    std::chrono::system_clock::time_point Now;
};

THistory ReviewHistory(std::size_t n)
{
    constexpr std::size_t Cards = 2000;
    THistory made;
    for (std::size_t i = 0; i < Cards; ++i)
        made.List +=
            "k" + std::to_string(i) + "|p" + std::to_string(i) + "|m" + std::to_string(i) + "\n";
    made.Now = std::chrono::sys_days(std::chrono::year(2024) / 6 / 15);
    made.History.reserve(n * 40);
    char stamp[32];
    for (std::size_t i = 0; i < n; ++i) {
        const std::time_t seconds =
            std::chrono::system_clock::to_time_t(made.Now - std::chrono::minutes(n - i));
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        const std::string card = std::to_string(i * 7 % Cards);
        made.History += std::string(stamp) + (i % 3 == 0 ? "\tmiss\tk" : "\tmatch\tk") + card +
                        "\tp" + card + "\tm" + card + "\n";
    }
    return made;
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
        {"table_cr_rows", "table rows ended by CR alone", "rows", 25'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             std::string text;
             for (std::size_t i = 0; i < n; ++i)
                 text += "\xE5\xB1\xB1\t\xE3\x82\x84\xE3\x81\xBE\tmountain\r";
             bytes = text.size();
             TTableOptions options;
             options.Separator = '\t';
             return [text, options] {
                 benchmark::DoNotOptimize(ConvertTable(text, options).Cards.size());
             };
         }},
        {"table_bare_crs", "table of bare CRs", "CRs", 50'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const std::string text(n, '\r');
             bytes = text.size();
             TTableOptions options;
             options.Separator = '\t';
             return [text, options] {
                 benchmark::DoNotOptimize(ConvertTable(text, options).Cards.size());
             };
         }},
        {"kanjidic_cr_lines", "KANJIDIC lines ended by CR alone", "lines", 25'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const std::string text = KanjidicCrLines(n);
             bytes = text.size();
             TKanjidicOptions options;
             options.Encoding = TInputEncoding::Utf8;
             return [text, options] {
                 benchmark::DoNotOptimize(ConvertKanjidic(text, options).Cards.size());
             };
         }},
        {"kvtml_identifiers", "KVTML file of many identifiers", "identifiers", 20'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const std::string text = ManyIdentifiers(n);
             bytes = text.size();
             return [text] { benchmark::DoNotOptimize(ConvertKvtml(text, {}).Cards.size()); };
         }},
        {"review_history", "review of a history", "lines", 1'000'000,
         [](std::size_t n, std::size_t &bytes) -> std::function<void()> {
             const auto made = std::make_shared<const THistory>(ReviewHistory(n));
             bytes = made->History.size();
             return [made] {
                 benchmark::DoNotOptimize(
                     ConvertReview(made->List, made->History, made->Now, 30, 50).Cards.size());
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
