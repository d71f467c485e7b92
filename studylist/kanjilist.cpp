#include "studylist/kanjilist.h"

#include "studylist/cardline.h"
#include "studylist/cardscan.h"
#include "studylist/encoding.h"
#include "studylist/errors.h"
#include "studylist/textfile.h"
#include "studylist/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

TRecordSet LoadKanjiList(const std::string &path)
{
    TByteBuffer bytes;
    {
        TTextFile file(path);
        bytes = file.ReadToEndMark();
        file.Close();
    }
    return ParseKanjiList(std::move(bytes));
}

TRecordSet ParseKanjiList(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    TByteBuffer buffer;
    if (!bytes.empty()) {
        std::memcpy(buffer.Reserve(bytes.size()), bytes.data(), bytes.size());
        buffer.Grow(bytes.size());
    }
    return ParseKanjiList(std::move(buffer));
}

TRecordSet ParseKanjiList(TByteBuffer bytes)
{
    TRecordSet set;
    set.FBytes = std::move(bytes);
    std::string_view text = set.FBytes.View();
    set.FUnixLines = UsesUnixLines(text);

    // The whole file is read before anything is split. Counts are 32-bit; only a list of
    // several gigabytes can exceed them.
    constexpr auto MaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
#if defined(VANTORO_FAST_CARD_SCAN)
    // Room for the records is taken once, for lines of 16 bytes on average: a list of
    // shorter lines makes the vector grow, a list of longer ones leaves pages of it that
    // are never touched and so never take memory. Counting the lines first would cost a
    // pass over the text.
    set.FRecords.reserve(std::min(text.size() / 16 + 1, MaxCount + 1));
    AdviseHugePages(set.FRecords.data(), set.FRecords.capacity() * sizeof(TCardPlace));
    // A text that is not UTF-8 is most often valid Shift-JIS, which its scan tells at no
    // extra cost; only a text valid in neither needs its failing bytes counted.
    bool scanned = false;
    if (IsValidUtf8(text)) {
        set.FEncoding = TListEncoding::Utf8;
    } else if (ScanCardsFast(text, set.FUnixLines, TListEncoding::ShiftJis, set.FRecords)) {
        set.FEncoding = TListEncoding::ShiftJis;
        scanned = true;
    } else {
        set.FRecords.clear();
        set.FEncoding = DecideEncoding(text);
    }
#else
    set.FEncoding = DecideEncoding(text);
#endif
    if (set.FEncoding == TListEncoding::Utf8 && text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    set.FText = text;
#if defined(VANTORO_FAST_CARD_SCAN)
    if (!scanned)
        ScanCardsFast(text, set.FUnixLines, set.FEncoding, set.FRecords);
#else
    set.FRecords = CardPlaces(text, set.FUnixLines, set.FEncoding);
#endif
    if (set.FRecords.size() > MaxCount)
        throw EInOutError(EFBIG);
    return set;
}
