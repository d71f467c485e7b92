// The list checker and the launcher's list of lists, run as the programs a learner runs,
// against the commands that do the least a reader of the same files can do.
//
// "vantoro-import check" on lists of 1 000 000 and 10 000 000 cards is set beside
// "sort -u" of the same file, which also reads every line and finds the lines seen before
// (in the C locale, its fastest); its time per card may not grow with the list, and its
// peak memory, over what the program takes to check a list of one card, is set beside the
// file. "vantoro-launcher --lists"
// with 100 named lists is set beside one "wc -l" of their 100 card lists. Each run is a
// child process timed from its start to its end.

#include "benchsupport.h"
#include "cardgen.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace Vantoro::TestSupport;

namespace {

using vbench::Fixed;
using vbench::TRow;

constexpr std::size_t Sizes[] = {1'000'000, 10'000'000};
constexpr int ListCount = 100;

struct TChild {
    double Seconds = 0;
    long long PeakBytes = -1; // the child's resident high-water mark
    int Status = -1;          // its exit status; -1 when it did not exit
};

// Runs argv with its standard output and error on /dev/null, in the environment given,
// and waits for it. The child resets its resident high-water mark before it becomes the
// program, since the mark is kept across exec: the figure is the program's own, not this
// process's, which held the generated lists.
TChild Run(const std::vector<std::string> &argv, char **environment)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    TChild child;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return child;
    if (pid == 0) {
        const int clear = ::open("/proc/self/clear_refs", O_WRONLY);
        if (clear < 0 || ::write(clear, "5", 1) != 1)
            ::_exit(126);
        ::close(clear);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvpe(args[0], args.data(), environment);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return child;
    child.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.PeakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    child.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return child;
}

// A benchmark of one program run: its time, and its peak memory as a counter. A run that
// exits with a status outside the ones it may have fails the benchmark.
void BM_Program(benchmark::State &state, std::vector<std::string> argv, int maxStatus,
                char **environment)
{
    for (auto _ : state) {
        const TChild child = Run(argv, environment);
        if (child.Status < 0 || child.Status > maxStatus) {
            state.SkipWithError("the program failed");
            break;
        }
        state.SetIterationTime(child.Seconds);
        state.counters["peak_bytes"] = static_cast<double>(child.PeakBytes);
    }
}

std::string Key(const char *what, std::size_t cards)
{
    return std::string(what) + "/" + std::to_string(cards);
}

double MB(double bytes)
{
    return bytes / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    TScratchFolder dir;
    std::vector<std::string> files;
    std::vector<double> fileBytes;
    for (const std::size_t cards : Sizes) {
        const QString name = QStringLiteral("utf8-%1.txt").arg(cards);
        {
            const std::string bytes = GenerateCardList(cards, TGenEncoding::Utf8);
            dir.Write(name, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
            fileBytes.push_back(static_cast<double>(bytes.size()));
        }
        files.push_back(dir.FilePath(name).toStdString());
        std::cout << "UTF-8 list of " << vbench::Grouped(cards)
                  << " cards: " << Fixed(MB(fileBytes.back()), 1) << " MB\n";
    }

    // An installation of the launcher with the importer and a stand-in drill beside it,
    // and 100 named lists of 2 000 cards each in a data folder of its own.
    const QString bin = dir.FilePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    if (!QFile::copy(QStringLiteral(VANTORO_LAUNCHER), bin + "/vantoro-launcher") ||
        !QFile::link(QStringLiteral(VANTORO_IMPORT_BINARY), bin + "/vantoro-import")) {
        std::cerr << "error: cannot install the launcher in " << bin.toStdString() << "\n";
        return 1;
    }
    dir.Write(QStringLiteral("bin/vantoro"), "#!/bin/sh\n");
    QFile::setPermissions(bin + "/vantoro", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(bin + "/vantoro-launcher",
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const std::string list = GenerateCardList(2000, TGenEncoding::Utf8);
    std::vector<std::string> wc{"wc", "-l"};
    for (int i = 0; i < ListCount; ++i) {
        const QString name =
            QStringLiteral("data/vantoro/lists/list%1/kanjilst.txt").arg(i, 3, 10, QChar(u'0'));
        QDir().mkpath(QFileInfo(dir.FilePath(name)).path());
        dir.Write(name, QByteArrayView(list.data(), static_cast<qsizetype>(list.size())));
        wc.push_back(dir.FilePath(name).toStdString());
    }
    std::vector<std::string> environment{"XDG_DATA_HOME=" + dir.FilePath("data").toStdString(),
                                         "PATH=/usr/bin:/bin", "LC_ALL=C"};
    std::vector<char *> environmentPointers;
    for (std::string &entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    char **const plain = environmentPointers.data();

    // The figures measure what they say only when the programs do what they are for.
    if (Run({VANTORO_IMPORT_BINARY, "check", files[0]}, plain).Status != 1 ||
        Run({bin.toStdString() + "/vantoro-launcher", "--lists"}, plain).Status != 0) {
        std::cerr << "error: the checker or the launcher does not run\n";
        return 1;
    }

    // The program's own peak with a list of one card: its libraries and Qt, which a list
    // of any size costs as much.
    dir.Write(QStringLiteral("one.txt"), "k|p|m\n");
    benchmark::RegisterBenchmark("check/1", BM_Program,
                                 std::vector<std::string>{VANTORO_IMPORT_BINARY, "check",
                                                          dir.FilePath("one.txt").toStdString()},
                                 0, plain)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (std::size_t k = 0; k < std::size(Sizes); ++k) {
        // 1: the generated lists hold a few cards twice, which the checker reports.
        benchmark::RegisterBenchmark(
            Key("check", Sizes[k]).c_str(), BM_Program,
            std::vector<std::string>{VANTORO_IMPORT_BINARY, "check", files[k]}, 1, plain)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(Key("sort", Sizes[k]).c_str(), BM_Program,
                                     std::vector<std::string>{"sort", "-u", files[k]}, 0, plain)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(
        "lists/launcher", BM_Program,
        std::vector<std::string>{bin.toStdString() + "/vantoro-launcher", "--lists"}, 0, plain)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("lists/wc", BM_Program, wc, 0, plain)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    for (std::size_t k = 0; k < std::size(Sizes); ++k) {
        const std::string cards = vbench::Grouped(Sizes[k]) + " cards";
        if (auto row = vbench::RatioRow("check, " + cards, collector.Median(Key("check", Sizes[k])),
                                        "sort -u", collector.Median(Key("sort", Sizes[k])),
                                        "the time", {vbench::TRatioGoal::TKind::AtMost, 1.0}))
            rows.push_back(*row);
    }
    const double perCard = (collector.Median(Key("check", Sizes[1])) / double(Sizes[1])) /
                           (collector.Median(Key("check", Sizes[0])) / double(Sizes[0]));
    const double sortPerCard = (collector.Median(Key("sort", Sizes[1])) / double(Sizes[1])) /
                               (collector.Median(Key("sort", Sizes[0])) / double(Sizes[0]));
    if (!std::isnan(perCard))
        rows.push_back({"Check time per card, 10 000 000 vs 1 000 000 cards",
                        "check ×" + Fixed(perCard, 2), "sort -u ×" + Fixed(sortPerCard, 2),
                        Fixed(perCard, 2) + "×", "linear (≤ 1.2×)",
                        vbench::Verdict(perCard <= 1.2)});
    const double fixed = collector.Counter("check/1", "peak_bytes");
    for (std::size_t k = 0; k < std::size(Sizes); ++k) {
        const double peak = collector.Counter(Key("check", Sizes[k]), "peak_bytes");
        if (std::isnan(peak) || std::isnan(fixed))
            continue;
        const double ratio = (peak - fixed) / fileBytes[k];
        rows.push_back({"Peak memory of check, " + vbench::Grouped(Sizes[k]) + " cards",
                        Fixed(MB(peak - fixed), 1) + " MB over the program's own " +
                            Fixed(MB(fixed), 1) + " MB",
                        "file " + Fixed(MB(fileBytes[k]), 1) + " MB (sort -u " +
                            Fixed(MB(collector.Counter(Key("sort", Sizes[k]), "peak_bytes")), 1) +
                            " MB)",
                        Fixed(ratio, 2) + "× the file", "≤ 2×", vbench::Verdict(ratio <= 2.0)});
    }
    if (auto row = vbench::RatioRow("vantoro-launcher --lists, 100 lists",
                                    collector.Median("lists/launcher"), "wc -l of the lists",
                                    collector.Median("lists/wc"), "the time",
                                    {vbench::TRatioGoal::TKind::AtMost, 5.0}))
        rows.push_back(*row);
    vbench::PrintTable("List checker and list of lists", rows);
    return 0;
}
