// Start-up: from process start to the first painted window, offscreen.
//
// Each run forks, enters the folder of the list, execs the harness and waits for the
// line it writes at the first paint of its window; the time runs from just before the
// fork to that line. The drill starts with the sample list and with a list of 1 000 000
// cards, its information message answered by the harness; the baseline is a bare Qt
// window of the same size started the same way, in the same run.

#include "benchsupport.h"
#include "cardgen.h"
#include "testsupport.h"

#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace Vantoro::TestSupport;

namespace {

using vbench::TRatioGoal;
using vbench::TRow;

struct TStart {
    const char *Mode;
    std::string Folder;
};

// One start of the harness; the seconds to its line, or a negative number on failure.
double StartOnce(const TStart &start)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        if (::chdir(start.Folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(fds[1], STDOUT_FILENO);
        if (!std::getenv("VANTORO_BENCH_VERBOSE")) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, STDERR_FILENO);
        }
        ::execl(VANTORO_HARNESS, VANTORO_HARNESS, start.Mode, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool ok = line == "painted" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok ? seconds : -1;
}

void BM_Start(benchmark::State &state, const TStart *start)
{
    for (auto _ : state) {
        const double seconds = StartOnce(*start);
        if (seconds < 0) {
            state.SkipWithError("the harness did not report a painted window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    TScratchFolder bareDir;
    TScratchFolder labelledDir;
    TScratchFolder sampleDir;
    TScratchFolder largeDir;
    QFile sampleList(VANTORO_SAMPLE_LIST);
    if (!sampleList.open(QIODevice::ReadOnly)) {
        std::cerr << "error: cannot read " << VANTORO_SAMPLE_LIST << "\n";
        return 1;
    }
    sampleDir.Write("kanjilst.txt", sampleList.readAll());
    const std::string large1M = GenerateCardList(1'000'000, TGenEncoding::Utf8);
    largeDir.Write("kanjilst.txt",
                   QByteArrayView(large1M.data(), static_cast<qsizetype>(large1M.size())));

    const TStart bare{"bare", bareDir.Path().toStdString()};
    const TStart labelled{"labelled", labelledDir.Path().toStdString()};
    const TStart sample{"vantoro", sampleDir.Path().toStdString()};
    const TStart large{"vantoro", largeDir.Path().toStdString()};
    // One start of each first, untimed: the first start of a program reads its
    // libraries and fonts from disk, which no start after it does.
    for (const TStart *start : {&bare, &labelled, &sample, &large})
        if (StartOnce(*start) < 0) {
            std::cerr << "error: the harness did not start in " << start->Mode << " mode in "
                      << start->Folder << " (run with VANTORO_BENCH_VERBOSE=1 to see why)\n";
            return 1;
        }

    // Four starts a repetition, five repetitions: twenty starts of each.
    for (const auto &[name, start] :
         {std::pair{"startup/bare", &bare}, std::pair{"startup/labelled", &labelled},
          std::pair{"startup/vantoro_sample", &sample}, std::pair{"startup/vantoro_1m", &large}})
        benchmark::RegisterBenchmark(name, BM_Start, start)
            ->UseManualTime()
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    const double base = collector.Median("startup/bare");
    std::vector<TRow> rows;
    const auto add = [&](const std::string &figure, const std::string &name, double goal) {
        const TRatioGoal atMost{goal > 0 ? TRatioGoal::TKind::AtMost : TRatioGoal::TKind::None,
                                goal};
        if (const auto row = vbench::RatioRow(figure, collector.Median(name), "bare window", base,
                                              "the bare window", atMost))
            rows.push_back(*row);
    };
    add("Start-up to first painted window, sample list", "startup/vantoro_sample", 1.2);
    add("Start-up to first painted window, 1 000 000 cards", "startup/vantoro_1m", 0);
    // For scale: a window that shows any text pays for the font system first.
    add("Bare window with one line of Japanese text", "startup/labelled", 0);
    if (const auto row =
            vbench::RatioRow("Start-up, sample list, against the window with text",
                             collector.Median("startup/vantoro_sample"), "window with text",
                             collector.Median("startup/labelled"), "that window"))
        rows.push_back(*row);
    vbench::PrintTable("Start-up (offscreen)", rows);
    return 0;
}
