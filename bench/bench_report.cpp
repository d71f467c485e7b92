// Sets the figures that the benchmark programs of one run of bench.sh appended to a
// summary file (through PrintTable) in one table, whatever program wrote them:
//
//   bench_report SUMMARY
//   bench_report --page PAGE --machine TEXT --date DATE [--arguments TEXT]
//                [--skipped PROGRAM]... SUMMARY
//
// The first form prints the table. The second also replaces the part of the Markdown page
// between its two marker lines with the run's tables, one an area, and the goals judged in
// that run, so that no figure on the page is ever copied by hand; the rest of the page is
// kept as it is. Exits 1 when the summary holds no figure or the page has no markers.

#include "benchsupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string BeginMarker = "<!-- bench.sh: figures begin -->";
const std::string EndMarker = "<!-- bench.sh: figures end -->";

// A summary line: the area (the title of its program's table), then the row's cells.
struct TLine {
    std::string Area, Figure, Measured, Baseline, Ratio, Goal, Verdict;
};

std::vector<TLine> ReadSummary(const std::string &path)
{
    std::ifstream in(path);
    std::vector<TLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t'))
            cells.push_back(cell);
        if (cells.size() == 7)
            lines.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6]});
    }
    return lines;
}

// The areas in the order their first row came.
std::vector<std::string> Areas(const std::vector<TLine> &lines)
{
    std::vector<std::string> areas;
    for (const TLine &line : lines)
        if (std::find(areas.begin(), areas.end(), line.Area) == areas.end())
            areas.push_back(line.Area);
    return areas;
}

// A ratio cell as its leading number and the text after it ("2.57× the time" is 2.57 and
// "× the time"); nothing when it does not start with a number.
std::optional<std::pair<double, std::string>> SplitRatio(const std::string &cell)
{
    char *end = nullptr;
    const double value = std::strtod(cell.c_str(), &end);
    if (end == cell.c_str())
        return std::nullopt;
    return std::pair{value, std::string(end)};
}

// The range of the rows' ratios: "1.47× to 3.83× the time", one cell when they are one.
std::string Range(const std::vector<const TLine *> &rows)
{
    const TLine *low = nullptr;
    const TLine *high = nullptr;
    std::string unit;
    bool numeric = true;
    for (const TLine *row : rows) {
        const auto ratio = SplitRatio(row->Ratio);
        if (!ratio || (low && ratio->second != unit)) {
            numeric = false;
            break;
        }
        unit = ratio->second;
        if (!low || ratio->first < SplitRatio(low->Ratio)->first)
            low = row;
        if (!high || ratio->first > SplitRatio(high->Ratio)->first)
            high = row;
    }
    if (numeric && low && low != high &&
        SplitRatio(low->Ratio)->first != SplitRatio(high->Ratio)->first) {
        // "0.53× to 0.57×": the sign stays on both ends, the words only on the last.
        const std::size_t words = unit.starts_with("×") ? unit.size() - 2 : unit.size();
        return low->Ratio.substr(0, low->Ratio.size() - words) + " to " + high->Ratio;
    }
    if (numeric && low)
        return low->Ratio;
    std::string cells;
    for (const TLine *row : rows)
        cells += (cells.empty() ? "" : "; ") + row->Ratio;
    return cells;
}

// What a ratio is of, after its number: "× the time" and "× the file" are two goals even
// where both bounds read "≤ 3×".
std::string Unit(const TLine &line)
{
    const auto ratio = SplitRatio(line.Ratio);
    return ratio ? ratio->second : std::string();
}

// One row a goal: the rows of an area that share a goal and what their ratio is of,
// judged together; a goal not met names the rows that miss it.
std::string Goals(const std::vector<TLine> &lines)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string &area : Areas(lines)) {
        std::vector<std::string> goals;
        std::map<std::string, std::vector<const TLine *>> byGoal;
        for (const TLine &line : lines) {
            if (line.Area != area || line.Goal == "-")
                continue;
            std::string goal = line.Goal;
            if (const std::string unit = Unit(line);
                goal.ends_with("×") && unit.starts_with("×") && unit.size() > 2)
                goal += unit.substr(2);
            if (!byGoal.contains(goal))
                goals.push_back(goal);
            byGoal[goal].push_back(&line);
        }
        for (const std::string &goal : goals) {
            const std::vector<const TLine *> &of = byGoal[goal];
            std::string missed;
            for (const TLine *row : of)
                if (row->Verdict != "met")
                    missed += (missed.empty() ? "" : "; ") + row->Figure + " (" + row->Ratio + ")";
            const std::string figures =
                of.size() == 1 ? of[0]->Figure : std::to_string(of.size()) + " figures";
            rows.push_back(
                {area, goal, figures, Range(of), missed.empty() ? "met" : "NOT met: " + missed});
        }
    }
    return vbench::FormatTable({"Area", "Goal", "Figures", "Result", "Verdict"}, rows);
}

std::string Figures(const std::vector<TLine> &lines, const std::string &machine,
                    const std::string &date, const std::string &arguments,
                    const std::vector<std::string> &skipped)
{
    std::string text = BeginMarker + "\n\n## Figures of the last run\n\n";
    text += "Written by `./bench.sh` from its run of " + date + " on " + machine;
    text += arguments.empty() ? "" : ", with the arguments `" + arguments + "`";
    text += ". Each time is the median of its repetitions; each baseline was measured in the "
            "same run.\n";
    if (!skipped.empty()) {
        text += "\nNot in this tree yet, so not measured:";
        for (std::size_t i = 0; i < skipped.size(); ++i)
            text += (i ? ", `" : " `") + skipped[i] + "`";
        text += ".\n";
    }
    for (const std::string &area : Areas(lines)) {
        std::vector<std::vector<std::string>> rows;
        for (const TLine &line : lines)
            if (line.Area == area)
                rows.push_back({line.Figure, line.Measured, line.Baseline, line.Ratio, line.Goal,
                                line.Verdict});
        text +=
            "\n### " + area + "\n\n" +
            vbench::FormatTable(
                {"Figure", "Measured", "Baseline (same run)", "Ratio", "Goal", "Verdict"}, rows);
    }
    text += "\n## The goals in the last run\n\n" + Goals(lines) + "\n" + EndMarker + "\n";
    return text;
}

// The page with the part between its markers replaced; nothing when it lacks them.
std::optional<std::string> Replaced(const std::string &page, const std::string &figures)
{
    const std::size_t begin = page.find(BeginMarker);
    const std::size_t end = page.find(EndMarker);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return std::nullopt;
    std::size_t after = end + EndMarker.size();
    if (after < page.size() && page[after] == '\n')
        ++after;
    return page.substr(0, begin) + figures + page.substr(after);
}

int Usage()
{
    std::cerr << "usage: bench_report SUMMARY\n"
                 "       bench_report --page PAGE --machine TEXT --date DATE "
                 "[--arguments TEXT] [--skipped PROGRAM]... SUMMARY\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string page, machine, date, arguments, summary;
    std::vector<std::string> skipped;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--page" || arg == "--machine" || arg == "--date" ||
                            arg == "--arguments" || arg == "--skipped";
        if (valued && i + 1 == argc)
            return Usage();
        if (arg == "--page")
            page = argv[++i];
        else if (arg == "--machine")
            machine = argv[++i];
        else if (arg == "--date")
            date = argv[++i];
        else if (arg == "--arguments")
            arguments = argv[++i];
        else if (arg == "--skipped")
            skipped.push_back(argv[++i]);
        else if (summary.empty() && !arg.starts_with("--"))
            summary = arg;
        else
            return Usage();
    }
    if (summary.empty() || (!page.empty() && (machine.empty() || date.empty())))
        return Usage();

    const std::vector<TLine> lines = ReadSummary(summary);
    if (lines.empty()) {
        std::cerr << "bench_report: no figures in " << summary << "\n";
        return 1;
    }
    std::vector<std::vector<std::string>> rows;
    for (const TLine &line : lines)
        rows.push_back({line.Area, line.Figure, line.Measured, line.Baseline, line.Ratio, line.Goal,
                        line.Verdict});
    std::cout << vbench::FormatTable(
        {"Area", "Figure", "Measured", "Baseline (same run)", "Ratio", "Goal", "Verdict"}, rows);
    if (page.empty())
        return 0;

    std::ifstream in(page, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto updated = Replaced(old, Figures(lines, machine, date, arguments, skipped));
    if (!in || !updated) {
        std::cerr << "bench_report: " << page << " has no lines " << BeginMarker << " and "
                  << EndMarker << "\n";
        return 1;
    }
    const std::string temp = page + ".new";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *updated;
    if (!out.flush() || std::rename(temp.c_str(), page.c_str()) != 0) {
        std::cerr << "bench_report: cannot write " << page << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    std::cout << "\nWrote the figures and the goals of this run into " << page << "\n";
    return 0;
}
