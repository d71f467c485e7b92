#include "studylist/kanjilist.h"

#include "base/errors.h"
#include "base/utf8.h"
#include "studylist/cardline.h"
#include "studylist/cardscan.h"
#include "studylist/encoding.h"
#include "studylist/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace Vantoro::StudyList {

TRecordSet LoadKanjiList(const std::string &path)
{
    Base::TByteBuffer bytes;
    {
        TTextFile file(path);
        bytes = file.ReadToEndMark();
        file.Close();
    }
    return ParseKanjiList(std::move(bytes));
}

std::size_t RecordsMappedAtOnce(std::size_t textSize, std::size_t reserved)
{
    constexpr std::size_t MappedBytes = std::size_t(4) << 20;
    return std::min({reserved, textSize / 32 + 1, MappedBytes / sizeof(TCardPlace)});
}

TRecordSet ParseKanjiList(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    Base::TByteBuffer buffer;
    if (!bytes.empty()) {
        std::memcpy(buffer.Reserve(bytes.size()), bytes.data(), bytes.size());
        buffer.Grow(bytes.size());
    }
    return ParseKanjiList(std::move(buffer));
}

TRecordSet ParseKanjiList(Base::TByteBuffer bytes)
{
    // The set's places are views of the block, which moves into the set as it is.
    TRecordSet set = ParseKanjiListOf(bytes.View());
    set.FBytes = std::move(bytes);
    return set;
}

TRecordSet ParseKanjiListOf(std::string_view text, std::size_t lines)
{
    TRecordSet set;
    // The whole file is read before anything is split. Counts are 32-bit; only a list of
    // several gigabytes can exceed them.
    constexpr auto MaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

#if defined(VANTORO_FAST_CARD_SCAN)
    // Room for the records is taken once, for lines of 16 bytes on average: a list of
    // shorter lines makes the vector grow, a list of longer ones leaves pages of it that
    // are never touched and so never take memory. Counting the lines first would cost a
    // pass over the text. The first pages are mapped at once.
    std::vector<TCardPlace> &records = set.FRecords;
    records.reserve(std::min(std::max(lines, text.size() / 16 + 1), MaxCount + 1));
    Base::AdviseHugePages(records.data(), records.capacity() * sizeof(TCardPlace));
    Base::PrepareBlock(records.data(),
                       RecordsMappedAtOnce(text.size(), records.capacity()) * sizeof(TCardPlace));
    if (Base::IsValidUtf8(text)) {
        // Most lists: UTF-8. Read as a Unix file first, a scan stops at the first CR; a
        // text with CR lines shows one in its first line, so little is scanned twice.
        set.FEncoding = TListEncoding::Utf8;
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        if (ScanCardsFast(text, true, set.FEncoding, records).FoundCr) {
            records.clear();
            ScanCardsFast(text, false, set.FEncoding, records);
        } else {
            // Without a CR, each LF ended a line: there was one when there are two lines
            // or the one line ends in it.
            set.FUnixLines = records.size() > 1 || text.ends_with('\n');
        }
    } else {
        // A text that is not UTF-8 is most often valid Shift-JIS, which its scan tells at
        // no extra cost; only a text valid in neither needs its failing bytes counted.
        set.FUnixLines = UsesUnixLines(text);
        set.FEncoding = TListEncoding::ShiftJis;
        if (!ScanCardsFast(text, set.FUnixLines, set.FEncoding, records).ValidShiftJis) {
            records.clear();
            set.FEncoding = DecideEncoding(text);
            if (set.FEncoding == TListEncoding::Utf8 && text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
            ScanCardsFast(text, set.FUnixLines, set.FEncoding, records);
        }
    }
#else
    set.FUnixLines = UsesUnixLines(text);
    set.FEncoding = DecideEncoding(text);
    if (set.FEncoding == TListEncoding::Utf8 && text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    set.FRecords = CardPlaces(text, set.FUnixLines, set.FEncoding);
    static_cast<void>(lines);
#endif
    set.FText = text;
    if (set.FRecords.size() > MaxCount)
        throw Base::EInOutError(EFBIG);
    return set;
}

} // namespace Vantoro::StudyList
