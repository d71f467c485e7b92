/*
 * Reads a card's field as a view cut from the shared text, so a result must not outlive the bytes
 * under it.
 */
#include "studylist/recordset.h"

#include "base/errors.h"

namespace Vantoro::StudyList {

std::string_view TRecordSet::Text(std::int64_t index, TColumn column) const
{
    if (index < 0 || index >= static_cast<std::int64_t>(FRecords.size()))
        throw Base::EListIndexError(index);
    const TCardPlace &record = FRecords[static_cast<std::size_t>(index)];
    const int field = static_cast<int>(column);
    // A missing field has no place in the text.
    if (record.Length[field] == 0)
        return {};
    // Start 10 with lengths 2, 3 and 4 puts the third field at 10 + 3 + 4 = 17.
    std::uint64_t start = record.Start;
    for (int k = 0; k < field; ++k)
        start += record.Length[k] + 1;
    return FText.substr(start, record.Length[field]);
}

void TRecordSet::Clear()
{
    FRecords.clear();
    FRecords.shrink_to_fit();
    FText = {};
    FBytes.Clear();
}

} // namespace Vantoro::StudyList
