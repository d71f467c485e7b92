// The table source on large inputs: its time against awk splitting the same fields and
// joining them with "|", and its peak memory against the size of its input.
//
// 1 000 000 rows of 106 bytes (kanji, kana, an English meaning) are imported by the tool
// itself, its list to /dev/null, beside `awk -F'\t' -v OFS='|' '{print $1,$2,$3}'` of the
// same file, both started the same way in the same run; the goal is at most 3× awk. The
// peak memory of the run, input, cards and written list together, is measured in a forked
// child on 120 MB of the shortest rows ("a\tb\tc") and on the 106 MB above, against the
// bound of twice the input plus 64 MiB.

#include "benchsupport.h"
#include "import/commandline.h"
#include "import/importrun.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

extern char **environ;

using namespace Vantoro::Import;

namespace {

using vbench::Fixed;
using vbench::TRow;

struct TFiles {
    std::string Rows;  // 1 000 000 rows of 106 bytes
    std::string Short; // 120 MB of "a\tb\tc"
    std::string Out;   // where the memory runs write their list
};

// Runs a program with its standard output to /dev/null and waits for it; false when it
// cannot be started or does not exit 0.
bool RunQuietly(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_Tool(benchmark::State &state, const TFiles *files)
{
    for (auto _ : state)
        if (!RunQuietly({VANTORO_IMPORT_TOOL, "table", files->Rows}))
            state.SkipWithError("vantoro-import table failed");
}

void BM_Awk(benchmark::State &state, const TFiles *files)
{
    for (auto _ : state)
        if (!RunQuietly({"awk", "-F\t", "-v", "OFS=|", "{print $1,$2,$3}", files->Rows}))
            state.SkipWithError("awk failed (is it installed?)");
}

class TQuietOutput : public TToolOutput {
public:
    void WriteList(std::string_view) override {}
    bool WriteText(std::string_view) override { return true; }
    void WriteMessage(std::string_view) override {}
};

// The growth of the peak memory of the whole run of "table path -o out".
double RunPeak(const std::string &path, const std::string &out)
{
    return vbench::PeakGrowthInChild({}, [&] {
        const TImportRequest request = ParseCommandLine({"table", path, "-o", out, "--force"});
        TQuietOutput output;
        // 1: written, with notes; rows of one text are all the same card, which is said.
        return RunRequest(request, output) <= 1;
    });
}

std::string Mebibytes(double bytes)
{
    return bytes < 0 ? "n/a" : Fixed(bytes / (1024.0 * 1024.0), 1) + " MiB";
}

// count lines; where the line holds "#######", each has its number there instead, so that
// the rows are distinct cards, as a learner's are (the same card twice is said, status 1).
void Write(const std::string &path, const std::string &line, std::size_t count)
{
    const std::size_t mark = line.find("#######");
    if (mark != std::string::npos) {
        std::ofstream file(path, std::ios::binary);
        std::string numbered = line;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string number = std::to_string(1'000'000 + i % 9'000'000);
            numbered.replace(mark, 7, number.substr(number.size() - 7));
            file << numbered;
        }
        return;
    }
    std::ofstream file(path, std::ios::binary);
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += line;
    for (std::size_t i = 0; i < count / 1000; ++i)
        file << block;
    for (std::size_t i = 0; i < count % 1000; ++i)
        file << line;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::cerr << "error: no temporary folder\n";
        return 1;
    }
    TFiles files{folder.filePath("rows.tsv").toStdString(),
                 folder.filePath("short.tsv").toStdString(),
                 folder.filePath("out.txt").toStdString()};
    // 106 bytes a row.
    const std::string row = "山川\tやまかわ\tmountain and river, the long meaning of a card, "
                            "as the decks of learners hold #######\n";
    Write(files.Rows, row, 1'000'000);
    Write(files.Short, "a\tb\tc\n", 20'000'000);
    const double rowsBytes = 1'000'000.0 * static_cast<double>(row.size());
    const double shortBytes = 120'000'000.0;
    std::cout << "rows: 1 000 000 of " << row.size() << " bytes; short rows: 20 000 000 of 6 "
              << "bytes\n";

    // Before the benchmarks, whose freed memory the children would otherwise reuse.
    const double shortPeak = RunPeak(files.Short, files.Out);
    const double rowsPeak = RunPeak(files.Rows, files.Out);

    benchmark::RegisterBenchmark("table/tool", BM_Tool, &files)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("table/awk", BM_Awk, &files)->Unit(benchmark::kMillisecond);
    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    const double tool = collector.Median("table/tool"), awk = collector.Median("table/awk");
    if (!std::isnan(tool) && !std::isnan(awk))
        rows.push_back({"vantoro-import table, 1 000 000 rows (106 MB) to a list",
                        vbench::Duration(tool), "awk split and join " + vbench::Duration(awk),
                        Fixed(tool / awk, 2) + "× the time", "≤ 3×",
                        vbench::Verdict(tool / awk <= 3.0)});
    const auto peakRow = [&rows](const std::string &figure, double peak, double input) {
        const double bound = 2 * input + 64.0 * 1024 * 1024;
        rows.push_back({figure, Mebibytes(peak), "the input " + Mebibytes(input),
                        peak < 0 ? "n/a" : Fixed(peak / input, 2) + "× the input",
                        "≤ 2× + 64 MiB (" + Mebibytes(bound) + ")",
                        peak < 0 ? "-" : vbench::Verdict(peak <= bound)});
    };
    peakRow("Peak memory, table of 120 MB of a\\tb\\tc rows to a list", shortPeak, shortBytes);
    peakRow("Peak memory, table of 1 000 000 rows (106 MB) to a list", rowsPeak, rowsBytes);
    vbench::PrintTable("Tables", rows);
    return 0;
}
