#pragma once

// The card list checker: what in a list the drill reads otherwise than its writer most
// likely meant (typing slips, a wrong encoding, cards it never reaches). The drill reads
// such lines by its rules and keeps doing so; the checker only says where they are.

#include "studylist/recordset.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

// What a finding is about, so that a program can weigh it: the importer, which checks every
// list it writes, knows where an empty field is what its source meant.
enum class TFindingKind {
    Summary,      // said, but no finding: the cards and the encoding the drill chose
    Encoding,     // the list as a whole is in an encoding the drill reads otherwise
    InvalidBytes, // a line with bytes invalid in the list's encoding, or a count of more
    EmptyLine,
    KeyInField,    // an "=" past the first separator
    FieldCount,    // fewer than three fields
    FullWidthMark, // "｜" or "＝" typed for "|" or "=", a "＝" in a key among them
    TabSeparated,  // a line of no "|" whose tabs cut it into two or three fields
    ExtraText,     // text after the third field
    EmptyField,    // Field says which
    LongField,     // more characters than a row shows; Field says which
    SameCard,      // Earlier is the line of the first such card
    EndMark,       // a 0x1A before the end
    NoCard,        // the list holds no card at all
};

struct TCheckFinding {
    std::int64_t Line = 0; // counted from 1; 0: about the list as a whole
    QString Text;
    bool Information = false; // said, but no finding: the encoding the drill chose
    TFindingKind Kind = TFindingKind::Summary;
    int Field = -1;           // the column of an EmptyField or LongField: 0, 1 or 2
    std::int64_t Earlier = 0; // the first line of a SameCard
};

// Where the checked bytes come from, for the commands a finding gives.
struct TCheckSource {
    // The file as the command line named it; empty: standard input, or bytes in memory. The
    // commands then read standard input and write standard output.
    std::string Path;
    // A name beside Path that no file has, where a conversion writes before it replaces the
    // file; empty: the conversion writes standard output.
    std::string FreeName;
    // Whether the list was typed by hand, as "vantoro-import check" takes it: a "＝" in the
    // kanji is then a slip for the "=" after a key. The importer writes "＝" for an "=" of
    // its source, so in a list it wrote, the "＝" is what the source holds.
    bool Typed = false;
};

// The findings of a list, in line order (a count of further lines with invalid bytes last), from
// its bytes and the record set the drill's loader made of them (LoadKanjiList or ParseKanjiList of
// the same bytes). When lines invalid in UTF-8 make the drill read an otherwise UTF-8 list as
// Shift-JIS, those lines come first, and the findings after them are of the list read as UTF-8
// without those lines, numbered as the file's lines.
std::vector<TCheckFinding> CheckCardList(std::string_view bytes, const StudyList::TRecordSet &set,
                                         const TCheckSource &source = {});

// The same findings in the same order, each handed to sink as it is found: a list of
// millions of faults (the same card on every line) is never held as millions of findings.
using TFindingSink = std::function<void(TCheckFinding &&)>;
void CheckCardList(std::string_view bytes, const StudyList::TRecordSet &set,
                   const TCheckSource &source, const TFindingSink &sink);

// How many lines with bytes invalid in the list's encoding are named one by one; the
// rest are counted in one more finding.
inline constexpr int MaxInvalidLinesNamed = 10;

} // namespace Vantoro::Import
