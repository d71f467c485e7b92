// The settings file layer against the least work on the same file.
//
// Each read of the layer on a 10 MB settings file is set beside a baseline that reads the
// same file in 1 MiB blocks and counts its lines with memchr: no layer can read a value
// from a file faster than it can read the file. Each write is set beside a baseline that
// reads the file into fresh memory, counts its lines, writes the same bytes to a new file
// beside it, flushes it and renames it over the old one: no layer can change a value of a
// file safely with less. The files hold the program's section at their end, behind 10 MB
// of line ends (LF, and CR LF) or behind one 10 MB line, so every operation crosses the
// whole file. They live in memory (/dev/shm, where there is one), so that a write measures
// the layer and not the disk; one more figure writes to the disk, with its fsync, against
// the same replacement on disk. The peak memory of opening and closing the window's
// settings is measured in a forked child, so that nothing measured before can hide it.

#include "benchsupport.h"
#include "settings/profile.h"
#include "settings/settingsfile.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vantoro::Settings;

namespace {

using vbench::Fixed;
using vbench::TRow;

constexpr std::size_t FileBytes = 10'000'000;
const std::string Settings = "[Configuration]\nspnStart=3\nspnNumStudy=10\nchkMatchPartial=1\n"
                             "chkKeepFull=1\nchkVerifyBox=1\n";

struct TCase {
    std::string Key;
    std::string Title;
    std::string Folder; // holds Vantoro.ini
    std::size_t Bytes = 0;
    std::string Path() const { return Folder + "/Vantoro.ini"; }
};

// A new folder under base, removed with its files by the destructor.
class TFolder {
public:
    explicit TFolder(const std::string &base)
    {
        FPath = base + "/bench-settings-XXXXXX";
        if (::mkdtemp(FPath.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + base);
    }
    ~TFolder()
    {
        for (const std::string &name : FMade)
            ::remove(name.c_str());
        ::rmdir(FPath.c_str());
    }
    TFolder(const TFolder &) = delete;
    TFolder &operator=(const TFolder &) = delete;

    // A subfolder with a Vantoro.ini of these bytes.
    std::string Make(const std::string &name, const std::string &bytes)
    {
        const std::string folder = FPath + "/" + name;
        if (::mkdir(folder.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make " + folder);
        FMade.insert(FMade.begin(), folder);
        FMade.insert(FMade.begin(), folder + "/Vantoro.ini");
        std::ofstream out(folder + "/Vantoro.ini", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + folder);
        return folder;
    }

private:
    std::string FPath;
    std::vector<std::string> FMade;
};

void Enter(const std::string &folder)
{
    if (::chdir(folder.c_str()) != 0)
        throw std::runtime_error("cannot enter " + folder);
}

// The window's start-up reads and its close, as app/mainwindow_settings.cpp does them.
std::int32_t OpenSettings()
{
    const TSettingsReader settings;
    return settings.ReadSettingInteger("spnStart", 1) +
           settings.ReadSettingInteger("spnNumStudy", 10) +
           settings.ReadSettingFlag("chkMatchPartial", true) +
           settings.ReadSettingFlag("chkKeepFull", true) +
           settings.ReadSettingFlag("chkVerifyBox", true);
}

void CloseSettings(bool odd)
{
    TSettingsWriter settings;
    settings.WriteSettingInteger("spnStart", odd ? 3 : 4);
    settings.WriteSettingInteger("spnNumStudy", odd ? 10 : 11);
    settings.WriteSettingFlag("chkMatchPartial", odd);
    settings.WriteSettingFlag("chkKeepFull", !odd);
    settings.WriteSettingFlag("chkVerifyBox", odd);
    settings.Save();
}

void BM_Baseline(benchmark::State &state, const TCase *file)
{
    std::vector<char> block(std::size_t(1) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(vbench::CountLines(file->Path(), block));
}

void BM_Replace(benchmark::State &state, const TCase *file)
{
    const std::string path = file->Path();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(vbench::ReplaceWithSameBytes(path));
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

void BM_Read(benchmark::State &state, const TCase *file)
{
    const std::string path = file->Path();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPrivateProfileString("Configuration", "spnNumStudy", path));
}

void BM_Write(benchmark::State &state, const TCase *file)
{
    const std::string path = file->Path();
    bool odd = false;
    for (auto _ : state) {
        if (!WritePrivateProfileString("Configuration", "spnNumStudy", odd ? "11" : "10", path)) {
            state.SkipWithError("the write failed");
            break;
        }
        odd = !odd;
    }
}

void BM_Open(benchmark::State &state, const TCase *file)
{
    Enter(file->Folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSettings());
}

void BM_Close(benchmark::State &state, const TCase *file)
{
    Enter(file->Folder);
    bool odd = false;
    for (auto _ : state) {
        try {
            CloseSettings(odd);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
        odd = !odd;
    }
}

// The growth of the resident high-water mark over opening and closing, in a forked child
// whose mark is reset first; -1 when it cannot be measured.
double PeakOfOpenAndClose(const TCase &file)
{
    return vbench::PeakGrowthInChild([&file] { Enter(file.Folder); },
                                     [] {
                                         if (OpenSettings() <= 0)
                                             return false;
                                         CloseSettings(false);
                                         return true;
                                     });
}

double MB(double bytes)
{
    return bytes / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Every large block mapped afresh, as in the program, which reads its settings once at
    // start-up and writes them once at close: without this the allocator would keep the
    // blocks freed by one operation for the next.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    struct stat shm {};
    const bool inMemory =
        ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0;
    const char *tmp = std::getenv("TMPDIR");
    const std::string diskBase = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    TFolder memory(inMemory ? "/dev/shm" : diskBase);
    TFolder disk(diskBase);

    std::string lines(FileBytes, '\n');
    std::string crlf;
    crlf.reserve(FileBytes);
    while (crlf.size() < FileBytes)
        crlf += "\r\n";
    const std::string longLine = "; " + std::string(FileBytes - 3, 'x') + "\n";
    std::vector<TCase> files{
        {"lf", "10 MB of LF line ends", memory.Make("lf", lines + Settings), 0},
        {"crlf", "10 MB of CR LF line ends", memory.Make("crlf", crlf + Settings), 0},
        {"line", "one 10 MB line", memory.Make("line", longLine + Settings), 0}};
    const TCase onDisk{"disk", "10 MB of LF line ends, on disk", disk.Make("lf", lines + Settings),
                       0};
    for (TCase &file : files)
        file.Bytes = FileBytes + Settings.size();

    // The files must read as written, or the figures measure something else.
    for (const TCase &file : files) {
        if (GetPrivateProfileString("Configuration", "spnNumStudy", file.Path()) != "10") {
            std::cerr << "error: " << file.Path() << " does not read as written\n";
            return 1;
        }
        std::cout << file.Title << ": " << file.Bytes << " bytes in "
                  << (inMemory ? "/dev/shm" : diskBase) << "\n";
    }

    for (const TCase &file : files) {
        benchmark::RegisterBenchmark(("baseline/" + file.Key).c_str(), BM_Baseline, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("replace/" + file.Key).c_str(), BM_Replace, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read/" + file.Key).c_str(), BM_Read, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write/" + file.Key).c_str(), BM_Write, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("open/" + file.Key).c_str(), BM_Open, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("close/" + file.Key).c_str(), BM_Close, &file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("write/disk", BM_Write, &onDisk)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("replace/disk", BM_Replace, &onDisk)
        ->Unit(benchmark::kMillisecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    // A read against the reading of the file, a write against its replacement.
    enum class TAgainst { Read, Replace };
    const auto row = [&](const std::string &figure, double measured, const std::string &key,
                         const std::string &title, TAgainst against, bool goal) {
        const bool read = against == TAgainst::Read;
        const double base = collector.Median((read ? "baseline/" : "replace/") + key);
        if (std::isnan(measured) || std::isnan(base))
            return;
        const double ratio = measured / base;
        rows.push_back(
            {figure + ", " + title, vbench::Duration(measured),
             (read ? "read+memchr " : "read+memchr+write new+rename ") + vbench::Duration(base),
             Fixed(ratio, 2) + "× the time", goal ? "≤ 5×" : "-",
             goal ? vbench::Verdict(ratio <= 5.0) : "-"});
    };
    for (const TCase &file : files) {
        const auto median = [&](const char *what) { return collector.Median(what + file.Key); };
        row("Read one value", median("read/"), file.Key, file.Title, TAgainst::Read, true);
        row("Write one value", median("write/"), file.Key, file.Title, TAgainst::Replace, true);
        row("Start-up: each of five reads, file read once", median("open/") / 5, file.Key,
            file.Title, TAgainst::Read, true);
        // A close is one change of the file: its five values replace the file once.
        row("Close: five values, the file replaced once", median("close/"), file.Key, file.Title,
            TAgainst::Replace, true);
    }
    // On disk, where the flush waits for the device, against the same replacement on disk.
    row("Write one value", collector.Median("write/disk"), "disk",
        "10 MB of LF line ends, on disk with fsync", TAgainst::Replace, false);

    for (const TCase &file : files) {
        if (file.Key == "crlf")
            continue;
        const double peak = PeakOfOpenAndClose(file);
        if (peak < 0)
            continue;
        const double ratio = peak / static_cast<double>(file.Bytes);
        rows.push_back({"Peak memory of opening and closing, " + file.Title,
                        Fixed(MB(peak), 1) + " MB", "file " + Fixed(MB(file.Bytes), 1) + " MB",
                        Fixed(ratio, 2) + "× the file", "≤ 3×", vbench::Verdict(ratio <= 3.0)});
    }
    vbench::PrintTable("Settings file", rows);
    return 0;
}
