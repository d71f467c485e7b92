// Prints the figures that the benchmark programs of one run of bench.sh appended to a
// summary file as one table: bench_report SUMMARY. Exits 1 when the file holds no figure.

#include "benchsupport.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: bench_report SUMMARY\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t'))
            cells.push_back(cell);
        if (cells.size() == 7)
            rows.push_back(cells);
    }
    if (rows.empty()) {
        std::cerr << "bench_report: no figures in " << argv[1] << "\n";
        return 1;
    }
    std::cout << vbench::FormatTable(
        {"Area", "Figure", "Measured", "Baseline (same run)", "Ratio", "Goal", "Verdict"}, rows);
    return 0;
}
