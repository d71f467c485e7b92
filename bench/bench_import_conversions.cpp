// The importer's dictionary conversions against the cheapest work on the same bytes.
//
// The whole KANJIDIC (Debian's kanjidic) converted to a card list in memory, as the
// command makes it, is set beside iconv(3) from EUC-JP to UTF-8 of the same bytes: no
// converter of the dictionary can be quicker than decoding it. The whole KANJIDIC2
// (Debian's kanjidic-xml) converted to cards is set beside a bare QXmlStreamReader pass
// over the same XML, both after the gzip inflation, which is timed apart. The peak memory
// of each conversion is measured in a forked child, so that nothing before it hides it.

#include "benchsupport.h"
#include "import/cardwriter.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "import/outputfile.h"
#include "import/sources.h"

#include <QXmlStreamReader>

#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Vantoro::Import;

namespace {

using vbench::Fixed;
using vbench::TRow;

struct TInputs {
    std::string Kanjidic;  // EUC-JP
    std::string Kanjidic2; // gzip
    std::string Xml;       // Kanjidic2 inflated
};

void BM_KanjidicList(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const TImportResult result = ConvertKanjidic(inputs->Kanjidic, {});
        const TCardList list = WriteCardList(result.Cards, {});
        benchmark::DoNotOptimize(list.Bytes.data());
    }
}

// The same with every line decoded before it is read, the general way that KANJIDIC in
// UTF-8 or Shift-JIS takes: what reading the EUC-JP bytes saves.
void BM_KanjidicDecodedList(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const TImportResult result = ConvertKanjidicDecoded(inputs->Kanjidic, {});
        const TCardList list = WriteCardList(result.Cards, {});
        benchmark::DoNotOptimize(list.Bytes.data());
    }
}

void BM_Iconv(benchmark::State &state, const TInputs *inputs)
{
    std::string out(inputs->Kanjidic.size() * 2, '\0');
    for (auto _ : state) {
        iconv_t conversion = iconv_open("UTF-8", "EUC-JP");
        char *in = const_cast<char *>(inputs->Kanjidic.data());
        std::size_t inLeft = inputs->Kanjidic.size();
        char *to = out.data();
        std::size_t outLeft = out.size();
        if (iconv(conversion, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv cannot convert the dictionary");
        iconv_close(conversion);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Inflate(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const std::string xml = Kanjidic2Xml(inputs->Kanjidic2);
        benchmark::DoNotOptimize(xml.data());
    }
}

void BM_Kanjidic2Cards(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const TImportResult result = ConvertKanjidic2Xml(inputs->Xml, {});
        benchmark::DoNotOptimize(result.Cards.data());
    }
}

void BM_BareXml(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        QXmlStreamReader reader(QByteArray::fromRawData(
            inputs->Xml.data(), static_cast<qsizetype>(inputs->Xml.size())));
        std::size_t tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            state.SkipWithError("the XML does not read");
        benchmark::DoNotOptimize(tokens);
    }
}

// The growth of the resident high-water mark over work, in a forked child whose mark is
// reset first; -1 when it cannot be measured.
double Peak(const std::function<void()> &work)
{
    return vbench::PeakGrowthInChild({}, [&work] {
        work();
        return true;
    });
}

std::string Mebibytes(double bytes)
{
    return bytes < 0 ? "n/a" : Fixed(bytes / (1024.0 * 1024.0), 1) + " MiB";
}

} // namespace

int main(int argc, char **argv)
{
    // The dictionaries where the importer finds them by default, of the packages it names.
    const TSource &kanjidic = *FindSource("kanjidic");
    const TSource &kanjidic2 = *FindSource("kanjidic2");
    TInputs inputs;
    try {
        inputs.Kanjidic = ReadInputFile(std::string(kanjidic.DefaultPath));
        inputs.Kanjidic2 = ReadInputFile(std::string(kanjidic2.DefaultPath));
        inputs.Xml = Kanjidic2Xml(inputs.Kanjidic2);
    } catch (const std::exception &error) {
        std::cerr << "error: " << error.what() << " (install " << kanjidic.Package << " and "
                  << kanjidic2.Package << ")\n";
        return 1;
    }
    std::cout << "KANJIDIC: " << vbench::Grouped(inputs.Kanjidic.size())
              << " bytes; KANJIDIC2: " << vbench::Grouped(inputs.Kanjidic2.size())
              << " bytes of gzip, " << vbench::Grouped(inputs.Xml.size()) << " bytes of XML\n";

    // Before the benchmarks, whose freed memory the children would otherwise reuse.
    const double kanjidicPeak = Peak([&inputs] {
        const TImportResult result = ConvertKanjidic(inputs.Kanjidic, {});
        const TCardList list = WriteCardList(result.Cards, {});
        benchmark::DoNotOptimize(list.Bytes.data());
    });
    const double kanjidic2Peak = Peak([&inputs] {
        const TImportResult result = ConvertKanjidic2(inputs.Kanjidic2, {});
        benchmark::DoNotOptimize(result.Cards.data());
    });

    benchmark::RegisterBenchmark("kanjidic/list", BM_KanjidicList, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic/list-decoded", BM_KanjidicDecodedList, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic/iconv", BM_Iconv, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic2/inflate", BM_Inflate, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic2/cards", BM_Kanjidic2Cards, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic2/bare-xml", BM_BareXml, &inputs)
        ->Unit(benchmark::kMillisecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    const auto ratioRow = [&](const std::string &figure, const std::string &name,
                              const std::string &baseName, const std::string &baseText) {
        const double measured = collector.Median(name);
        const double base = collector.Median(baseName);
        if (std::isnan(measured) || std::isnan(base))
            return;
        const double ratio = measured / base;
        rows.push_back({figure, vbench::Duration(measured), baseText + " " + vbench::Duration(base),
                        Fixed(ratio, 2) + "× the time", "≤ 3×", vbench::Verdict(ratio <= 3.0)});
    };
    ratioRow("KANJIDIC to a card list in memory", "kanjidic/list", "kanjidic/iconv",
             "iconv EUC-JP to UTF-8");
    if (const double decoded = collector.Median("kanjidic/list-decoded"); !std::isnan(decoded))
        rows.push_back({"KANJIDIC decoded whole, to a card list in memory",
                        vbench::Duration(decoded), "-", "-", "-", "-"});
    ratioRow("KANJIDIC2 XML to cards", "kanjidic2/cards", "kanjidic2/bare-xml",
             "bare QXmlStreamReader");
    if (const double inflate = collector.Median("kanjidic2/inflate"); !std::isnan(inflate))
        rows.push_back({"KANJIDIC2 gzip inflation", vbench::Duration(inflate), "-", "-", "-", "-"});

    rows.push_back({"Peak memory, KANJIDIC to a card list", Mebibytes(kanjidicPeak),
                    "the file " + Mebibytes(static_cast<double>(inputs.Kanjidic.size())), "-", "-",
                    "-"});
    rows.push_back({"Peak memory, KANJIDIC2 (gzip, streamed) to cards", Mebibytes(kanjidic2Peak),
                    "its XML " + Mebibytes(static_cast<double>(inputs.Xml.size())), "-", "-", "-"});
    vbench::PrintTable("Import conversions", rows);
    return 0;
}
