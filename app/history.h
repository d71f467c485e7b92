#pragma once

// The history of a list: one line a miss or match, appended to a file as it happens, for
// the review of the cards a learner missed. The drill itself never reads it.

#include "drill/studyset.h"

#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

namespace Vantoro::App {

using TWallClock = std::function<std::chrono::system_clock::time_point()>;

// "YYYY-MM-DDTHH:MM:SSZ", the event ("miss" or "match"), then the card's kanji, reading
// and meaning, separated by tabs and ended by LF, in UTF-8; each control character of a
// text is a space there, so that a text can never break the line.
std::string HistoryLine(std::chrono::system_clock::time_point when, Drill::TCardEvent event,
                        const std::array<QString, 3> &texts);

// Appends a line to the file for each event it is told. The file is opened once, by the
// file module's link rules, for appending (made with 0666 less the umask when it is not
// there); each line is one write, so on a local file system the lines of two drills never
// mix. A history that does not end in LF gets one before its first new line. When the file
// cannot be opened or a write fails or is short, one line on err says so and nothing more
// is recorded; the drill goes on as it was.
class THistoryFile : public Drill::TCardObserver {
public:
    THistoryFile(const std::string &path, std::ostream &err,
                 TWallClock clock = std::chrono::system_clock::now);
    ~THistoryFile() override;
    THistoryFile(const THistoryFile &) = delete;
    THistoryFile &operator=(const THistoryFile &) = delete;

    bool Recording() const { return FFd >= 0; }
    void CardEvent(Drill::TCardEvent event, const StudyList::TRecordSet &records,
                   std::int32_t record) override;

private:
    void Stop(const char *what, int error);

    std::string FPath;
    std::ostream &FErr;
    TWallClock FClock;
    int FFd = -1;
    bool FNeedsLineEnd = false;
};

} // namespace Vantoro::App
