#pragma once

// The card list checker: what in a list the drill reads otherwise than its writer most
// likely meant (typing slips, a wrong encoding, cards it never reaches). The drill reads
// such lines by its rules and keeps doing so; the checker only says where they are.

#include "studylist/recordset.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

struct TCheckFinding {
    std::int64_t Line = 0; // counted from 1; 0: about the list as a whole
    QString Text;
    bool Information = false; // said, but no finding: the encoding the drill chose
};

// The findings of a list, in line order (a count of further lines with invalid bytes last), from
// its bytes and the record set the drill's loader made of them (LoadKanjiList or ParseKanjiList of
// the same bytes).
std::vector<TCheckFinding> CheckCardList(std::string_view bytes, const StudyList::TRecordSet &set);

// How many lines with bytes invalid in the list's encoding are named one by one; the
// rest are counted in one more finding.
inline constexpr int MaxInvalidLinesNamed = 10;

} // namespace Vantoro::Import
