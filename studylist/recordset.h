#pragma once

// The record set: the cards of the list, read by record index. It owns the file's bytes
// in one buffer; records are places in it, so a list costs little more than its size.

#include "base/bytebuffer.h"
#include "studylist/cardtypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Vantoro::StudyList {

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
    friend TRecordSet ParseKanjiList(Base::TByteBuffer bytes);
    friend TRecordSet ParseKanjiListOf(std::string_view text, std::size_t lines);

    Base::TByteBuffer FBytes;
    std::string_view FText; // the bytes the places count from: without a byte-order mark
    std::vector<TCardPlace> FRecords;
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

} // namespace Vantoro::StudyList
