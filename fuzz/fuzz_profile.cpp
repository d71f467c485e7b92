// Writes into an arbitrary existing settings file, then reads back.
//
// After a few writes of keys and values the format can hold, each written key reads back
// as the last value written to it (names match without regard to ASCII case), and every
// line of the original file is still there, in order and byte for byte apart from its
// line end. Only a line that holds a written key may go: its value is replaced. Such a line
// is recognised by name alone, whatever section it is in; telling which occurrence the
// writer must replace would mean copying the writer's own section rules here. A write adds
// a section header only where the file has none of that name, so each written section has
// as many headers after as before, or one when it had none. A UTF-8 byte-order mark at the
// start of the file is no part of its first line, and is still at the start after.
//
// Every 64th run, the first included, also goes through the file functions, which must
// leave in the file exactly the bytes that the pure functions produce: in turn one write a
// session and all writes in one session, each with and without unnamed temporary files.
// They sync to disk, so doing this more often would make the file system the bottleneck of
// the search; a choice made by the input would not help, as the search soon keeps only
// inputs that make it.
//
// Input: the original file, then (taken from the end) the number of writes and, for each,
// how its section, key and value are chosen.

#include "base/filehooks.h"
#include "base/fileio.h"
#include "check.h"
#include "settings/profile.h"

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace Vantoro::Base;
using namespace Vantoro::Settings;

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

const std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Lines without their ends; a line ends at LF, CR LF or a lone CR. A byte-order mark at the
// start is not part of the first line.
std::vector<std::string_view> Lines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t begin = bytes.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            lines.push_back(bytes.substr(begin));
            break;
        }
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 1;
        if (bytes[end] == '\r' && begin < bytes.size() && bytes[begin] == '\n')
            ++begin;
    }
    return lines;
}

// A section or key name the format can hold: no "=", "[", "]", CR, LF or NUL, no ";" in
// front, no blanks at either end. Anything else is cut away; "" when nothing is left.
std::string CleanName(std::string_view raw)
{
    std::string name;
    for (const char c : raw) {
        if (c != '=' && c != '[' && c != ']' && c != '\r' && c != '\n' && c != '\0')
            name += c;
    }
    std::size_t front = 0;
    while (front < name.size() && (IsBlank(name[front]) || name[front] == ';'))
        ++front;
    return std::string(Trim(std::string_view(name).substr(front)));
}

// A value the format can hold: no CR, LF or NUL, no blanks or quotes at either end, and no
// longer than a read returns.
std::string CleanValue(std::string_view raw)
{
    std::string value;
    for (const char c : raw) {
        if (c != '\r' && c != '\n' && c != '\0')
            value += c;
    }
    value.resize(std::min(value.size(), MaxProfileValue));
    const auto edge = [](char c) { return IsBlank(c) || c == '"' || c == '\''; };
    std::size_t front = 0;
    std::size_t back = value.size();
    while (front < back && edge(value[front]))
        ++front;
    while (back > front && edge(value[back - 1]))
        --back;
    return value.substr(front, back - front);
}

// The name of a section header line: the trimmed text between "[" and the first "]" of a
// line whose trimmed text starts with "["; false for any other line.
bool HeaderName(std::string_view line, std::string_view &name)
{
    const std::string_view text = Trim(line);
    if (!text.starts_with('[') || text.find(']') == std::string_view::npos)
        return false;
    name = Trim(text.substr(1, text.find(']') - 1));
    return true;
}

// The section and key names the file already uses, so that writes hit existing ones.
std::vector<std::string> NamesIn(std::string_view file)
{
    std::vector<std::string> names;
    for (const std::string_view line : Lines(file)) {
        const std::string_view text = Trim(line);
        std::string_view name;
        if (!HeaderName(line, name) && text.find('=') != std::string_view::npos)
            name = Trim(text.substr(0, text.find('=')));
        if (!name.empty() && CleanName(name) == name)
            names.emplace_back(name);
    }
    return names;
}

std::size_t CountHeaders(std::string_view file, const std::string &section)
{
    std::size_t count = 0;
    std::string_view name;
    for (const std::string_view line : Lines(file))
        count += HeaderName(line, name) && Lower(name) == Lower(section) ? 1 : 0;
    return count;
}

std::string FlipCase(std::string name)
{
    for (char &c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

const char *const NamePool[] = {"Settings", "Window",   "k",       "Key Name",
                                "x;y",      "\xC3\xBC", "\x92\x7C"};

std::string PickName(std::uint16_t pick, std::string_view file,
                     const std::vector<std::string> &names)
{
    const unsigned how = pick & 3;
    const unsigned which = pick >> 2;
    std::string name;
    if (how <= 1 && !names.empty())
        name = how == 0 ? names[which % names.size()] : FlipCase(names[which % names.size()]);
    else if (how == 3 && !file.empty())
        name = CleanName(file.substr(which % file.size(), 1 + (which >> 8)));
    if (name.empty())
        name = NamePool[which % std::size(NamePool)];
    return name;
}

const char *const ValuePool[] = {
    "", "1", "a=b", "; not a comment", "[Window]", "say \"hi\" now", "\xE6\xBC\xA2"};

std::string PickValue(std::uint16_t pick, std::string_view file)
{
    const unsigned how = pick & 3;
    const unsigned which = pick >> 2;
    if (how == 0 || file.empty())
        return ValuePool[which % std::size(ValuePool)];
    std::string raw(file.substr(which % file.size(), (which >> 6) * 4));
    if (how == 3) {
        // As long as a value may be.
        const std::string piece = raw.empty() ? std::string("v") : raw;
        while (raw.size() < MaxProfileValue + 8)
            raw += piece;
    }
    return CleanValue(raw);
}

struct TWrite {
    std::string Section, Key, Value;
};

// A file in a new folder under TMPDIR (or /tmp), removed when the process exits normally.
const std::string &ScratchFile()
{
    static const std::string path = [] {
        static std::string folder;
        const char *tmp = std::getenv("TMPDIR");
        folder =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-profile-XXXXXX";
        CHECK(mkdtemp(folder.data()) != nullptr, "cannot make a scratch folder in " + folder);
        std::atexit([] {
            unlink((folder + "/vantoro.ini").c_str());
            rmdir(folder.c_str());
        });
        return folder + "/vantoro.ini";
    }();
    return path;
}

std::string ReadFile(const std::string &path)
{
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    CHECK(fd >= 0, "cannot open " + path);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

bool NoUnnamedFiles = false;

bool FuzzStep(TFileStep step, int, const char *)
{
    return !(step == TFileStep::UnnamedFile && NoUnnamedFiles);
}

void WriteFile(const std::string &path, std::string_view bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    CHECK(fd >= 0, "cannot create " + path);
    CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "short write to " + path);
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int count = input.ConsumeIntegralInRange(1, 4);
    std::uint16_t picks[4][3];
    for (int k = 0; k < count; ++k) {
        for (std::uint16_t &pick : picks[k])
            pick = input.ConsumeIntegral<std::uint16_t>();
    }
    const std::string original = input.ConsumeRemainingBytesAsString();

    const std::vector<std::string> names = NamesIn(original);
    std::vector<TWrite> writes;
    for (int k = 0; k < count; ++k) {
        writes.push_back({PickName(picks[k][0], original, names),
                          PickName(picks[k][1], original, names),
                          PickValue(picks[k][2], original)});
    }

    std::string bytes = original;
    std::map<std::string, std::string> expected; // lower-case section NUL key -> value
    for (const TWrite &w : writes) {
        bytes = ProfileWriteValue(bytes, w.Section, w.Key, w.Value);
        expected[Lower(w.Section) + '\0' + Lower(w.Key)] = w.Value;
    }
    const auto story = [&] {
        std::string trail;
        for (const TWrite &w : writes)
            trail +=
                "\n  [" + Escaped(w.Section) + "] " + Escaped(w.Key) + " = " + Escaped(w.Value);
        return "original " + Escaped(original) + "\nwrites:" + trail + "\nresult " + Escaped(bytes);
    };

    for (const TWrite &w : writes) {
        const std::string got = ProfileReadValue(bytes, w.Section, w.Key);
        const std::string &want = expected[Lower(w.Section) + '\0' + Lower(w.Key)];
        CHECK(got == want, "[" + Escaped(w.Section) + "] " + Escaped(w.Key) + " reads " +
                               Escaped(got) + ", want " + Escaped(want) + "\n" + story());
    }

    const auto written = [&writes](std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string name = Lower(Trim(line.substr(0, equals)));
        for (const TWrite &w : writes) {
            if (Lower(w.Key) == name)
                return true;
        }
        return false;
    };
    const std::vector<std::string_view> before = Lines(original);
    const std::vector<std::string_view> after = Lines(bytes);
    std::size_t at = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (written(before[i]))
            continue;
        while (at < after.size() && after[at] != before[i])
            ++at;
        CHECK(at < after.size(), "original line " + std::to_string(i + 1) + " " +
                                     Escaped(before[i]) + " is lost\n" + story());
        ++at;
    }

    for (const TWrite &w : writes) {
        const std::size_t had = CountHeaders(original, w.Section);
        const std::size_t has = CountHeaders(bytes, w.Section);
        CHECK(has == std::max<std::size_t>(had, 1), "[" + Escaped(w.Section) + "] has " +
                                                        std::to_string(has) + " headers, had " +
                                                        std::to_string(had) + "\n" + story());
    }
    CHECK(bytes.starts_with(ByteOrderMark) == original.starts_with(ByteOrderMark),
          "the byte-order mark at the start is not kept as it was\n" + story());

    static unsigned long runs = 0;
    if (runs++ % 64 == 0) {
        const unsigned long turn = runs / 64;
        const bool oneSession = turn % 2 == 1;
        NoUnnamedFiles = turn % 4 >= 2;
        SetFileHooks({.Step = FuzzStep});
        const std::string &path = ScratchFile();
        WriteFile(path, original);
        if (oneSession) {
            TProfileWriter writer(path);
            for (const TWrite &w : writes)
                CHECK(writer.Write(w.Section, w.Key, w.Value),
                      "TProfileWriter::Write failed\n" + story());
            CHECK(writer.Commit(), "TProfileWriter::Commit failed\n" + story());
        } else {
            for (const TWrite &w : writes)
                CHECK(WritePrivateProfileString(w.Section, w.Key, w.Value, path),
                      "WritePrivateProfileString failed\n" + story());
        }
        CHECK(ReadFile(path) == bytes, "the file differs from the pure result\n" + story());
        for (const TWrite &w : writes)
            CHECK(GetPrivateProfileString(w.Section, w.Key, path) ==
                      ProfileReadValue(bytes, w.Section, w.Key),
                  "GetPrivateProfileString differs from ProfileReadValue\n" + story());
    }
    return 0;
}
