/*
 * Gathers timings, runs the reference workloads they are compared with, and turns both into text
 * tables. A program hands a collector to RunBenchmarks, which fills it through ReportRuns while
 * the benchmarks run, so Median and Counter have answers afterwards. Those figures pass through
 * RatioRow or a hand-made row to PrintTable. A missing figure travels as NaN, or as -1 for memory,
 * and the formatters show NaN as "n/a". The file baselines throw on failure instead, while the two
 * functions that start child processes report failure in their return value.
 */
#include "benchsupport.h"

#include "base/bytebuffer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace vbench {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The name a benchmark was registered under, without the suffixes the library adds.
std::string BaseName(const benchmark::BenchmarkReporter::Run &run)
{
    // The library keeps settings such as repetitions and threads in other fields of run_name, so
    // leaving them out gives a key that stays the same when flags change them. A benchmark "load"
    // with argument 8 becomes "load/8".
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty())
        name += "/" + run.run_name.args;
    return name;
}

// Display width of UTF-8 text: one column per character (the table uses no wide ones).
std::size_t Columns(const std::string &text)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character counts once,
    // at its first byte. "≤ 3×" is 7 bytes but 4 columns.
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string Pad(const std::string &text, std::size_t width)
{
    const std::size_t have = Columns(text);
    // The test comes first because the subtraction is unsigned: text wider than the column would
    // wrap to a huge count of spaces.
    return have >= width ? text : text + std::string(width - have, ' ');
}

} // namespace

void TCollector::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Aggregates (mean, median, deviation) arrive here as runs too and would be counted as
        // further repetitions. The test on iterations keeps the division below from dividing by
        // zero.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
            continue;
        const std::string name = BaseName(run);
        // The accumulated time is the total in seconds over the iterations, whatever unit the
        // benchmark displays, so the quotient is seconds per iteration.
        FTimes[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        FCounters[name] = run.counters;
    }
    // The console gets the full list, including the failed runs and aggregates left out above.
    ConsoleReporter::ReportRuns(runs);
}

double TCollector::Median(const std::string &name) const
{
    const auto found = FTimes.find(name);
    if (found == FTimes.end() || found->second.empty())
        return NaN;
    // Sorted in a copy, since the method is const and the stored times stay in the order they
    // came.
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // Five times give the third smallest; four give the mean of the second and third.
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

double TCollector::Counter(const std::string &name, const std::string &counter) const
{
    const auto found = FCounters.find(name);
    if (found == FCounters.end())
        return NaN;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? NaN : static_cast<double>(value->second.value);
}

void RunBenchmarks(int argc, char **argv, TCollector &collector)
{
    // Defaults first, so that the same flags given by the caller replace them.
    std::vector<char *> args{argv[0]};
    // The library takes arguments as writable char pointers, which a string literal cannot supply;
    // static storage keeps them valid after this function returns.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions);
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    // Counted before the closing null pointer is added, as argc leaves it out. Initialize then
    // lowers count by removing the flags it knows, so what remains beyond the program name is
    // unrecognized.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        std::exit(2);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
}

std::string FormatTable(const std::vector<std::string> &head,
                        const std::vector<std::vector<std::string>> &rows)
{
    std::vector<std::size_t> width(head.size());
    for (std::size_t k = 0; k < head.size(); ++k)
        width[k] = Columns(head[k]);
    // The header fixes the number of columns: cells beyond it are dropped, and a short row is
    // filled with empty cells when it is written.
    for (const auto &row : rows)
        for (std::size_t k = 0; k < row.size() && k < width.size(); ++k)
            width[k] = std::max(width[k], Columns(row[k]));
    const auto line = [&](const std::vector<std::string> &cells) {
        std::string out;
        for (std::size_t k = 0; k < width.size(); ++k)
            out += (k ? " | " : "| ") + Pad(k < cells.size() ? cells[k] : "", width[k]);
        return out + " |\n";
    };
    std::string table = line(head) + "|";
    // Two more dashes than the column is wide, for the space on either side of a cell: a column of
    // width 4 gets 6.
    for (const std::size_t w : width)
        table += std::string(w + 2, '-') + "|";
    table += "\n";
    for (const auto &row : rows)
        table += line(row);
    return table;
}

void PrintTable(const std::string &title, const std::vector<TRow> &rows)
{
    std::vector<std::vector<std::string>> cells;
    // The order must match the header below, and it is also the order of the fields in the summary
    // file.
    for (const TRow &row : rows)
        cells.push_back({row.Figure, row.Measured, row.Baseline, row.Ratio, row.Goal, row.Verdict});
    std::cout << "\n== " << title << "\n"
              << FormatTable(
                     {"Figure", "Measured", "Baseline (same run)", "Ratio", "Goal", "Verdict"},
                     cells)
              << std::flush;

    // Opened for appending, so that several programs run in turn can add to one file. An unset or
    // empty variable writes nothing.
    if (const char *summary = std::getenv("VANTORO_BENCH_SUMMARY"); summary && *summary) {
        std::ofstream out(summary, std::ios::app);
        for (const auto &row : cells) {
            out << title;
            for (const std::string &cell : row)
                out << '\t' << cell;
            out << '\n';
        }
    }
}

std::string Fixed(double value, int decimals)
{
    if (std::isnan(value))
        return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Duration(double seconds)
{
    if (std::isnan(seconds))
        return "n/a";
    // The decimals keep about three significant digits: 0.25 s is "250 ms", 0.0123 s is "12.3 ms",
    // 0.00123 s is "1.23 ms" and 0.00025 s is "250 µs".
    if (seconds >= 1e-3)
        return Fixed(seconds * 1e3, seconds >= 0.1 ? 0 : seconds >= 0.01 ? 1 : 2) + " ms";
    return Fixed(seconds * 1e6, seconds >= 1e-4 ? 0 : 1) + " µs";
}

std::optional<TRow> RatioRow(const std::string &figure, double seconds, const std::string &baseline,
                             double baselineSeconds, const std::string &per, TRatioGoal goal)
{
    if (std::isnan(seconds) || std::isnan(baselineSeconds))
        return std::nullopt;
    const double ratio = seconds / baselineSeconds;
    TRow row{figure,
             Duration(seconds),
             baseline + " " + Duration(baselineSeconds),
             Fixed(ratio, ratio < 0.1 ? 4 : 2) + "× " + per,
             "-",
             "-"};
    // Without a goal both last cells keep the "-" set above.
    if (goal.Kind != TRatioGoal::TKind::None) {
        const bool below = goal.Kind == TRatioGoal::TKind::Below;
        const double whole = std::floor(goal.Bound);
        // A whole bound is shown without decimals: 3 gives "≤ 3×", 1.5 gives "≤ 1.5×".
        row.Goal = (below ? "< " : "≤ ") + Fixed(goal.Bound, goal.Bound == whole ? 0 : 1) + "×";
        // Judged on the unrounded ratio: 3.004 against at most 3 shows as "3.00×" and is still not
        // met.
        row.Verdict = Verdict(below ? ratio < goal.Bound : ratio <= goal.Bound);
    }
    return row;
}

std::string Verdict(bool met)
{
    return met ? "met" : "NOT met";
}

std::string Grouped(std::size_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes where the digits left are a multiple of three. For 1000000 that is before
        // index 1 (6 left) and index 4 (3 left); i > 0 prevents a leading space for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}

std::size_t CountLines(const std::string &path, std::vector<char> &block)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    std::size_t lines = 0;
    for (;;) {
        // The block must not be empty: a read of zero bytes returns 0, which the loop takes for
        // the end of the file.
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        if (got == 0)
            break;
        const char *at = block.data();
        const char *end = at + got;
        // Only LF bytes are counted, so a line split between two blocks needs no carried state,
        // and a last line without LF adds nothing.
        while (const void *hit = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            ++lines;
            at = static_cast<const char *>(hit) + 1;
        }
    }
    ::close(fd);
    return lines;
}

namespace {

// A file descriptor closed on every way out.
class TFd {
public:
    // Takes ownership of the descriptor, also of the -1 of a failed open, which callers test
    // through Get.
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // Two copies would close the same number twice, the second time perhaps after it had been
    // given to another file.
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// The whole file in memory that malloc gets afresh from the system: above glibc's mmap
// threshold each block is mapped on its own and unmapped when freed. Its pages are mapped
// the cheapest way there is, the program's own (huge pages, every page by one call), so
// that no reader of the file can get its memory for less than the baseline does.
std::unique_ptr<char[]> ReadWhole(const std::string &path, std::size_t &size)
{
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0)
        throw std::runtime_error("cannot open " + path);
    size = static_cast<std::size_t>(info.st_size);
    // Left uninitialized, so the pages are not filled with zeros before the read fills them. The
    // extra byte keeps the block non-empty for an empty file.
    auto bytes = std::make_unique_for_overwrite<char[]>(size + 1);
    Vantoro::Base::PrepareBlock(bytes.get(), size + 1);
    // A read may return less than asked, so it repeats until the size taken from fstat is reached.
    // An end of file before that means the file shrank, and throws; bytes appended since are not
    // read.
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(fd.Get(), bytes.get() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("cannot read " + path);
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::size_t CountLinesIn(const char *at, std::size_t size)
{
    std::size_t lines = 0;
    const char *end = at + size;
    while (const void *hit = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
        ++lines;
        at = static_cast<const char *>(hit) + 1;
    }
    return lines;
}

} // namespace

std::size_t CountLinesInFreshMemory(const std::string &path)
{
    std::size_t size = 0;
    // The block is freed on return, so a caller timing this function also pays for giving the
    // memory back.
    const std::unique_ptr<char[]> bytes = ReadWhole(path, size);
    return CountLinesIn(bytes.get(), size);
}

std::size_t ReplaceWithSameBytes(const std::string &path)
{
    std::size_t size = 0;
    const std::unique_ptr<char[]> bytes = ReadWhole(path, size);
    // Any change must find its place in the text: at least its lines.
    benchmark::DoNotOptimize(CountLinesIn(bytes.get(), size));
    // In the same folder, hence normally on the same file system, which rename needs to replace
    // the old file in one step.
    const std::string temp = path + ".new";
    {
        const TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.Get() < 0)
            throw std::runtime_error("cannot make " + temp);
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(fd.Get(), bytes.get() + done, size - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw std::runtime_error("cannot write " + temp);
            done += static_cast<std::size_t>(put);
        }
        // Flushed before the rename; otherwise a crash could leave the old name pointing at
        // contents that had not reached the device. The scope closes the file before it is
        // renamed.
        if (::fsync(fd.Get()) != 0)
            throw std::runtime_error("cannot flush " + temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + temp);
    return size;
}

double RunCommand(const std::vector<std::string> &argv, const TCommandStreams &streams,
                  int highestStatus)
{
    constexpr double Failed = std::numeric_limits<double>::quiet_NaN();
    std::vector<char *> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn;
    // posix_spawnp does not write to them.
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const char *input = streams.Input.empty() ? "/dev/null" : streams.Input.c_str();
    const char *output = streams.Output.empty() ? "/dev/null" : streams.Output.c_str();
    const bool verbose = std::getenv("VANTORO_BENCH_VERBOSE") != nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!verbose)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return Failed;
    int status = 0;
    // A signal may interrupt the wait, and giving up then would leave the child running and
    // unmeasured.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return Failed;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // A killed child has no exit status and gives NaN. With highestStatus 1, exits 0 and 1 both
    // return their time and 2 gives NaN.
    return WIFEXITED(status) && WEXITSTATUS(status) <= highestStatus ? seconds : Failed;
}

bool OnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        // The last folder has no colon after it, so npos is cut to the length. For "/usr/bin:/bin"
        // the ranges are 0 to 8 and 9 to 13; at then becomes 14 and the loop ends. Empty entries
        // are skipped.
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

double PeakGrowthInChild(const std::function<void()> &prepare, const std::function<bool()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    // The child inherits a copy of unwritten output, which would appear twice if its work flushed
    // stdout.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        long long growth = -1;
        try {
            if (prepare)
                prepare();
            // Writing 5 here makes Linux reset the resident high-water mark to the current
            // resident size. Without it, an earlier peak of prepare could hide the growth of work.
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5" << std::flush;
            // Taken after prepare, so memory it still holds belongs to the starting point: 10 MiB
            // here and a later peak of 130 MiB give a growth of 120 MiB.
            const long long before = StatusBytes("VmRSS");
            if (clear && work())
                growth = StatusBytes("VmHWM") - before;
        } catch (...) {
        }
        // Sent on failure too, as -1. The child then leaves by _exit, so the exit handlers and
        // static destructors copied from the parent do not run in it.
        const ssize_t ignored = ::write(pipeFds[1], &growth, sizeof growth);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    long long growth = -1;
    // The parent has closed its own writing end, so a child that dies without an answer ends the
    // read with 0 bytes instead of blocking it, and the result is -1.
    if (pid < 0 || ::read(pipeFds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(pipeFds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return static_cast<double>(growth);
}

long long StatusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    // The colon must follow the name directly, so "Cpus_allowed" does not match
    // "Cpus_allowed_list". From "VmRSS: 1234 kB" stoll skips the blanks and stops at the unit,
    // giving 1234 × 1024 = 1263616. The field must be one given in kB.
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stoll(line.substr(length + 1)) * 1024;
    return -1;
}

} // namespace vbench
