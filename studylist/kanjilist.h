#pragma once

// The card list and the record set loaded from it. The record set owns the file's bytes
// in one buffer; records are views into it, so a list costs little more than its size.

#include "studylist/textfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TColumn { Kanji = 0, Pronunciation = 1, Meaning = 2 };

// How the list's bytes are to be shown; decided once, when the list is loaded.
enum class TListEncoding { Utf8, ShiftJis };

inline constexpr const char *KanjiListFileName = "kanjilst.txt";

class TRecordSet {
public:
    TRecordSet() = default;
    TRecordSet(TRecordSet &&) noexcept = default;
    TRecordSet &operator=(TRecordSet &&) noexcept = default;

    std::int32_t Count() const { return static_cast<std::int32_t>(FRecords.size()); }
    // The record's text for a column; EListIndexError outside 0 .. Count()-1.
    std::string_view Text(std::int64_t index, TColumn column) const;
    TListEncoding Encoding() const { return FEncoding; }
    // Whether the list was read with LF line ends (a file without CR bytes).
    bool UnixLines() const { return FUnixLines; }
    void Clear();

private:
    friend TRecordSet LoadKanjiList(const std::string &path);

    // Fields lie one after another in the line, each followed by one separator byte.
    struct TRecord {
        std::uint64_t Start;
        std::uint32_t Length[3];
    };

    TByteBuffer FBytes;
    std::vector<TRecord> FRecords;
    TListEncoding FEncoding = TListEncoding::Utf8;
    bool FUnixLines = false;
};

// One column of a record set, read by record index like a list of texts.
class TFieldList {
public:
    TFieldList(const TRecordSet &set, TColumn column) : FSet(&set), FColumn(column) {}
    std::int32_t Count() const { return FSet->Count(); }
    std::string_view operator[](std::int64_t index) const { return FSet->Text(index, FColumn); }

private:
    const TRecordSet *FSet;
    TColumn FColumn;
};

// Reads the card list at path into a new record set. Raises EInOutError when the file
// cannot be opened, read or closed; nothing is kept then.
TRecordSet LoadKanjiList(const std::string &path = KanjiListFileName);

// Cuts every line after its first "=": the part before it is a key the drill ignores.
void StripKeyPrefixes(std::vector<std::string_view> &lines);

// The first three "|"-separated fields of a line. In a Shift-JIS list a "|" byte that is
// the second byte of a double-byte character is part of that character, not a separator.
struct TCardFields {
    std::string_view Field[3];
};
TCardFields SplitCardLine(std::string_view line, TListEncoding encoding);

bool IsValidUtf8(std::string_view bytes);
