#pragma once

// What the benchmark programs share: a reporter that keeps every repetition's time so a
// program can put its figures beside the baselines of the same run, and the summary
// table each program prints at its end.
//
// Every figure is the median of several repetitions, run in random interleaved order, so
// a figure and its baseline see the same load of a noisy machine.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vbench {

// Prints like the console reporter and keeps, per benchmark name, the seconds per
// iteration of each repetition and the counters of its last repetition.
class TCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // Median seconds per iteration; NaN when the benchmark did not run or failed.
    double Median(const std::string &name) const;
    // A counter of the benchmark's last repetition; NaN when missing.
    double Counter(const std::string &name, const std::string &counter) const;

private:
    std::map<std::string, std::vector<double>> FTimes;
    std::map<std::string, benchmark::UserCounters> FCounters;
};

// Runs the registered benchmarks with the project's defaults (5 repetitions, random
// interleaving); flags given on the command line win over the defaults.
void RunBenchmarks(int argc, char **argv, TCollector &collector);

struct TRow {
    std::string Figure;
    std::string Measured;
    std::string Baseline;
    std::string Ratio;
    std::string Goal;
    std::string Verdict; // "met", "NOT met" or "-" where no goal applies
};

// The goal a figure's ratio to its baseline has: none, below a bound, or at most a bound.
struct TRatioGoal {
    enum class TKind { None, Below, AtMost };
    TKind Kind = TKind::None;
    double Bound = 0;
};

// The row of a figure measured against a baseline of the same run: both durations, the
// ratio as "n.nn× <per>" (four decimals below 0.1) and, where there is a goal, whether
// it is met. No row (nothing) when either figure is missing.
std::optional<TRow> RatioRow(const std::string &figure, double seconds, const std::string &baseline,
                             double baselineSeconds, const std::string &per, TRatioGoal goal = {});

// Prints the rows as a table under title and, when VANTORO_BENCH_SUMMARY names a file,
// appends them there as tab-separated lines (title, then the row's fields) for
// bench_report's combined table.
void PrintTable(const std::string &title, const std::vector<TRow> &rows);

// Any table: a header line and rows of as many cells, in columns as wide as their widest
// cell, in the Markdown table form.
std::string FormatTable(const std::vector<std::string> &head,
                        const std::vector<std::vector<std::string>> &rows);

// The cheapest reading of a file there is: open, read in blocks of the given buffer,
// count the LF bytes with memchr, close. The buffer stays warm from one call to the next.
std::size_t CountLines(const std::string &path, std::vector<char> &block);

// The loader's baseline, the least a program that loads a file once at start-up does:
// open, get memory of the file's size from the system, read the whole file into it in
// one go, count the LF bytes with memchr, give the memory back, close. Fresh memory costs
// the kernel the mapping of every page, which a warm buffer never pays; it is mapped the
// way the program maps its own blocks, the cheapest there is.
std::size_t CountLinesInFreshMemory(const std::string &path);

// The baseline of a file replaced as a whole, the least any change to a file that keeps
// the old one until the new one is complete does: the file read into fresh memory and its
// lines counted with memchr (a change must find its place), the same bytes written to a
// new file beside it and flushed to its device, and that file renamed over the old one. Returns the
// bytes written; throws std::runtime_error.
std::size_t ReplaceWithSameBytes(const std::string &path);

// How a command's standard streams are set up; an empty path is /dev/null.
struct TCommandStreams {
    std::string Input;
    std::string Output; // made or truncated
};

// Runs a command as a child process (argv[0] found on PATH when it has no slash), with
// standard error to /dev/null unless VANTORO_BENCH_VERBOSE is set; the seconds from just
// before its fork to its exit, or NaN when it could not run, was killed or exited with a
// status above highestStatus.
double RunCommand(const std::vector<std::string> &argv, const TCommandStreams &streams = {},
                  int highestStatus = 0);

// Whether a program of that name is on PATH.
bool OnPath(const std::string &name);

// A field of /proc/self/status (VmRSS, VmHWM, ...) in bytes, or -1.
long long StatusBytes(const char *field);

// The growth of the resident high-water mark over work, in a forked child that runs
// prepare first and then resets its mark; -1 when it cannot be measured or work says it
// failed.
double PeakGrowthInChild(const std::function<void()> &prepare, const std::function<bool()> &work);

// Fixed-point text of a number; "n/a" for NaN.
std::string Fixed(double value, int decimals);
// A duration in seconds as text in ms or µs, whichever reads better.
std::string Duration(double seconds);
std::string Verdict(bool met);
// "1 000 000" for 1000000.
std::string Grouped(std::size_t value);

} // namespace vbench
