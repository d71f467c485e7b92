#pragma once

// The review list: the cards of a named list that its history says were missed lately,
// the most missed first, as a list of their own. The drill appends the history
// (history.tsv in the list's folder) one line a miss or match: the UTC time
// "YYYY-MM-DDTHH:MM:SSZ", "miss" or "match", then the card's kanji, reading and meaning,
// separated by tabs and ended by LF.

#include "import/importcard.h"
#include "import/sources.h"

#include <chrono>
#include <string>
#include <string_view>

namespace Vantoro::Import {

inline constexpr const char *HistoryFileName = "history.tsv";

struct TReviewOptions {
    int Days = 30;         // the misses of the last Days days count
    int Max = 50;          // the most cards written
    std::string ListBytes; // the list's card list, read by the run beside the history
};

// The cards of the list missed at least once in the days before now, the most misses in
// those days first, then the one missed last first, at most max of them. The events count
// in the order of the history's lines, and a line dated after now counts as now. A card
// matched three times since its last miss is learned and left out. A history card is a
// card of the list when its three texts are the list card's, as the loader decoded them,
// with each control character a space on both sides. Cards the list no longer holds are
// counted in one note; a line that does not parse is named and left out; an unfinished
// last line (no LF) is named but counts as nothing left out, since a drill killed while
// writing it leaves one.
TImportResult ConvertReview(std::string_view list, std::string_view history,
                            std::chrono::system_clock::time_point now, int days, int max);

// The review of the history bytes and the list in the options, as of the system clock.
TImportResult ConvertReviewNow(std::string_view history, const TReviewOptions &options);

// The folder whose list and history a review reads: that of the named list name, or name
// itself when it holds a "/", which no list name does (the launcher's default folder).
std::string ReviewFolder(const std::string &name);

// The history of the list in folder (see ReviewFolder), read by read (the run's reader of
// an input file) as the source, and its card list, both found in any ASCII letter case,
// into the options.
TSourceFile ReadReviewFiles(const std::string &name, const TReadInput &read,
                            TReviewOptions &options);

// The number of cards the review of folder's card list would take with the default
// options, as of now: 0 when the folder has no history yet. EImportError when the list or
// a history that is there cannot be read.
std::int64_t ReviewCount(const std::string &folder);

} // namespace Vantoro::Import
