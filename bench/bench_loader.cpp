// The card list loader against the cheapest possible reading of the same file.
//
// For each list (10 000, 100 000 and 1 000 000 cards, UTF-8 and Shift-JIS) the loader's
// time is set beside a baseline that reads the same file into fresh memory of its size
// and counts its lines with memchr, as a program that loads its list once at start-up
// must at least do: no program can load a list faster than it can read it. The peak
// memory of loading the largest lists is measured in a child process, so that nothing
// this process allocated before can hide or inflate it.

#include "benchsupport.h"
#include "cardgen.h"
#include "studylist/kanjilist.h"
#include "testsupport.h"

#include <QFile>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vantoro::StudyList;
using namespace Vantoro::TestSupport;

namespace {

using vbench::Fixed;
using vbench::TRow;

constexpr std::size_t Sizes[] = {10'000, 100'000, 1'000'000};
constexpr TGenEncoding Encodings[] = {TGenEncoding::Utf8, TGenEncoding::ShiftJis};

struct TListFile {
    TGenEncoding Encoding;
    std::size_t Cards;
    std::string Path;
    std::size_t Bytes;
};

std::string Key(const char *what, const TListFile &file)
{
    return std::string(what) + "/" + (file.Encoding == TGenEncoding::Utf8 ? "utf8" : "sjis") + "/" +
           std::to_string(file.Cards);
}

void BM_Load(benchmark::State &state, const TListFile *file)
{
    for (auto _ : state) {
        TRecordSet set = LoadKanjiList(file->Path);
        benchmark::DoNotOptimize(set.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->Bytes));
}

void BM_Baseline(benchmark::State &state, const TListFile *file)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vbench::CountLinesInFreshMemory(file->Path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->Bytes));
}

struct TMemoryResult {
    long long Before = -1; // resident bytes before loading
    long long Peak = -1;   // highest resident bytes while loading
    long long After = -1;  // resident bytes with the list loaded
    double Seconds = 0;    // time of the load
    long long Count = -1;  // records loaded
    int ResetPeak = 0;     // whether the high-water mark could be reset before loading
};

constexpr const char *MeasureMemoryFlag = "--vantoro-measure-memory";

// The child's side, in a freshly started copy of this program so that nothing loaded
// before can hide or inflate the figure: resets the resident high-water mark to what
// the process holds now, loads the list, and prints what it saw.
int MeasureMemoryChild(const std::string &path)
{
    TMemoryResult result;
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5" << std::flush;
        result.ResetPeak = clear ? 1 : 0;
    }
    result.Before = vbench::StatusBytes("VmRSS");
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long long maxBefore = static_cast<long long>(usage.ru_maxrss) * 1024;
    const auto start = std::chrono::steady_clock::now();
    TRecordSet set = LoadKanjiList(path);
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Count = set.Count();
    result.After = vbench::StatusBytes("VmRSS");
    result.Peak = vbench::StatusBytes("VmHWM");
    if (!result.ResetPeak) {
        // Without a reset the high-water mark may be older than the load: take the growth
        // of ru_maxrss instead.
        ::getrusage(RUSAGE_SELF, &usage);
        result.Peak = result.Before + static_cast<long long>(usage.ru_maxrss) * 1024 - maxBefore;
    }
    std::printf("%lld %lld %lld %.9f %lld %d\n", result.Before, result.Peak, result.After,
                result.Seconds, result.Count, result.ResetPeak);
    return 0;
}

TMemoryResult MeasureLoadMemory(const std::string &path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const char *args[] = {"bench_loader", MeasureMemoryFlag, path.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char **>(args));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char chunk[256];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    TMemoryResult result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lld %lld %lld %lf %lld %d", &result.Before, &result.Peak,
                    &result.After, &result.Seconds, &result.Count, &result.ResetPeak) != 6)
        throw std::runtime_error("the measuring child failed");
    return result;
}

void BM_Memory(benchmark::State &state, const TListFile *file)
{
    for (auto _ : state) {
        const TMemoryResult result = MeasureLoadMemory(file->Path);
        state.SetIterationTime(result.Seconds);
        if (result.Count != static_cast<long long>(file->Cards)) {
            state.SkipWithError("wrong record count");
            break;
        }
        const double peak = static_cast<double>(result.Peak - result.Before);
        const double kept = static_cast<double>(result.After - result.Before);
        state.counters["peak_bytes"] = peak;
        state.counters["kept_bytes"] = kept;
        state.counters["peak_per_card"] = peak / static_cast<double>(file->Cards);
        state.counters["peak_x_file"] = peak / static_cast<double>(file->Bytes);
        state.counters["kept_x_file"] = kept / static_cast<double>(file->Bytes);
        state.counters["hwm_reset"] = result.ResetPeak ? 1 : 0;
    }
}

double MB(std::size_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], MeasureMemoryFlag) == 0)
        return MeasureMemoryChild(argv[2]);

    // Every large block mapped afresh, as in the program, which loads its list once at
    // start-up: without this the allocator would keep the blocks freed by one load for
    // the next, and the figures would leave out the cost of getting memory at all.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    TScratchFolder dir;
    std::vector<TListFile> files;
    for (const TGenEncoding encoding : Encodings)
        for (const std::size_t cards : Sizes) {
            const std::string bytes = GenerateCardList(cards, encoding);
            const QString name = QString(encoding == TGenEncoding::Utf8 ? "utf8-" : "sjis-") +
                                 QString::number(cards) + ".txt";
            dir.Write(name, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
            TListFile file{encoding, cards, dir.FilePath(name).toStdString(), bytes.size()};
            files.push_back(file);
            if (encoding == TGenEncoding::ShiftJis) {
                std::size_t bamboo = 0, po = 0;
                for (std::size_t at = 0; (at = bytes.find("\x92\x7C", at)) != std::string::npos;
                     at += 2)
                    ++bamboo;
                for (std::size_t at = 0; (at = bytes.find("\x83\x7C", at)) != std::string::npos;
                     at += 2)
                    ++po;
                std::cout << "Shift-JIS list of " << vbench::Grouped(cards) << " cards: " << bamboo
                          << " byte pairs 0x92 0x7C (竹) and " << po
                          << " byte pairs 0x83 0x7C (ポ)\n";
            }
        }

    // One card of a single line of 1 GiB: its buffer is sized once from the file and never
    // grown, so loading it takes little more than the file.
    constexpr std::size_t HugeLine = std::size_t(1) << 30;
    const TListFile huge{TGenEncoding::Utf8, 1, dir.FilePath("one-line-1gib.txt").toStdString(),
                         HugeLine};
    {
        QFile out(QString::fromStdString(huge.Path));
        const QByteArray block((1 << 20), 'm');
        bool written = out.open(QIODevice::WriteOnly) && out.write("k|p|", 4) == 4;
        for (std::size_t left = HugeLine - 4; written && left > 0;) {
            const auto n = static_cast<qint64>(std::min<std::size_t>(left, block.size()));
            written = out.write(block.constData(), n) == n;
            left -= static_cast<std::size_t>(n);
        }
        if (!written || !out.flush() || static_cast<std::size_t>(out.size()) != HugeLine) {
            std::cerr << "error: cannot write " << huge.Path << "\n";
            return 1;
        }
    }

    // The lists must load as what they are, or the figures measure something else.
    for (const TListFile &file : files) {
        const TRecordSet set = LoadKanjiList(file.Path);
        const TListEncoding expected =
            file.Encoding == TGenEncoding::Utf8 ? TListEncoding::Utf8 : TListEncoding::ShiftJis;
        if (set.Count() != static_cast<std::int32_t>(file.Cards) || set.Encoding() != expected) {
            std::cerr << "error: " << file.Path << " did not load as generated\n";
            return 1;
        }
        std::cout << GenEncodingName(file.Encoding) << " list of " << vbench::Grouped(file.Cards)
                  << " cards: " << file.Bytes << " bytes, "
                  << Fixed(static_cast<double>(file.Bytes) / static_cast<double>(file.Cards), 1)
                  << " bytes a line\n";
    }

    for (const TListFile &file : files) {
        benchmark::RegisterBenchmark(Key("load", file).c_str(), BM_Load, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(Key("baseline", file).c_str(), BM_Baseline, &file)
            ->Unit(benchmark::kMillisecond);
        if (file.Cards == 1'000'000)
            benchmark::RegisterBenchmark(Key("memory", file).c_str(), BM_Memory, &file)
                ->Iterations(1)
                ->Repetitions(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark("memory/utf8/1gib-line", BM_Memory, &huge)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    for (const TListFile &file : files) {
        const double load = collector.Median(Key("load", file));
        const double base = collector.Median(Key("baseline", file));
        if (std::isnan(load) || std::isnan(base))
            continue;
        const double ratio = load / base;
        rows.push_back({"Load " + std::string(GenEncodingName(file.Encoding)) + ", " +
                            vbench::Grouped(file.Cards) + " cards (" + Fixed(MB(file.Bytes), 1) +
                            " MB)",
                        Fixed(MB(file.Bytes) / load, 0) + " MB/s (" + vbench::Duration(load) + ")",
                        "fresh read+memchr " + Fixed(MB(file.Bytes) / base, 0) + " MB/s (" +
                            vbench::Duration(base) + ")",
                        Fixed(ratio, 2) + "× the time", "≤ 3×", vbench::Verdict(ratio <= 3.0)});
    }
    // Linear growth: the cost of a byte may not rise with the size of the list. Cache
    // effects alone (a small list fits in the caches, a large one does not) move it a
    // little; anything superlinear, even n log n, moves it by 1.5× or more over 100×.
    for (const TGenEncoding encoding : Encodings) {
        const TListFile *small = nullptr;
        const TListFile *large = nullptr;
        for (const TListFile &file : files)
            if (file.Encoding == encoding) {
                if (file.Cards == Sizes[0])
                    small = &file;
                if (file.Cards == Sizes[2])
                    large = &file;
            }
        const auto perByte = [&](const char *what, const TListFile *file) {
            return collector.Median(Key(what, *file)) / static_cast<double>(file->Bytes);
        };
        const double loader = perByte("load", large) / perByte("load", small);
        const double base = perByte("baseline", large) / perByte("baseline", small);
        if (std::isnan(loader))
            continue;
        rows.push_back(
            {"Cost per byte, 1 000 000 vs 10 000 cards, " + std::string(GenEncodingName(encoding)),
             "loader ×" + Fixed(loader, 2), "baseline ×" + Fixed(base, 2), Fixed(loader, 2) + "×",
             "linear (≤ 1.5×)", vbench::Verdict(loader <= 1.5)});
    }
    for (const TListFile &file : files) {
        if (file.Cards != 1'000'000)
            continue;
        const std::string key = Key("memory", file);
        const double peak = collector.Counter(key, "peak_bytes");
        if (std::isnan(peak))
            continue;
        const double kept = collector.Counter(key, "kept_bytes");
        const double peakRatio = peak / static_cast<double>(file.Bytes);
        const std::string name = std::string(GenEncodingName(file.Encoding)) + ", " +
                                 vbench::Grouped(file.Cards) + " cards";
        rows.push_back({"Peak memory of loading, " + name,
                        Fixed(peak / 1e6, 1) + " MB, " +
                            Fixed(peak / static_cast<double>(file.Cards), 1) + " B/card",
                        "file " + Fixed(MB(file.Bytes), 1) + " MB",
                        Fixed(peakRatio, 2) + "× the file", "≤ 3×",
                        vbench::Verdict(peakRatio <= 3.0)});
        rows.push_back({"Memory kept by the loaded list, " + name,
                        Fixed(kept / 1e6, 1) + " MB, " +
                            Fixed(kept / static_cast<double>(file.Cards), 1) + " B/card",
                        "file " + Fixed(MB(file.Bytes), 1) + " MB",
                        Fixed(kept / static_cast<double>(file.Bytes), 2) + "× the file", "-", "-"});
    }
    if (const double peak = collector.Counter("memory/utf8/1gib-line", "peak_bytes");
        !std::isnan(peak)) {
        constexpr double Room = 64.0 * (1 << 20);
        rows.push_back(
            {"Peak memory of loading one line of 1 GiB", Fixed(peak / (1 << 20), 1) + " MiB",
             "file " + Fixed(static_cast<double>(HugeLine) / (1 << 20), 0) + " MiB",
             "file + " + Fixed((peak - static_cast<double>(HugeLine)) / (1 << 20), 1) + " MiB",
             "≤ file + 64 MiB", vbench::Verdict(peak <= static_cast<double>(HugeLine) + Room)});
    }
    vbench::PrintTable("Card list loader", rows);
    return 0;
}
