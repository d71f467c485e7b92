#pragma once

// The card list file "kanjilst.txt" and the record set loaded from it.

#include "studylist/recordset.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Vantoro::StudyList {

inline constexpr const char *KanjiListFileName = "kanjilst.txt";

// Reads the card list at path into a new record set. Raises EInOutError when the file
// cannot be opened, read or closed; nothing is kept then.
TRecordSet LoadKanjiList(const std::string &path = KanjiListFileName);

// The record set of a card list's bytes, up to the end-of-file byte 0x1A, read by the
// same rules as the file.
TRecordSet ParseKanjiList(Base::TByteBuffer bytes);
TRecordSet ParseKanjiList(std::string_view bytes);
// The same of bytes already cut at 0x1A that outlive the set, which holds views of them
// and no copy: a list just written, checked as the drill will read it. lines: how many the
// text has, when it is known, so that the room for the records is taken once.
TRecordSet ParseKanjiListOf(std::string_view text, std::size_t lines = 0);

// How many of the records reserved for a text of textSize bytes are mapped into memory at
// once, before the scan: as many as lines of 32 bytes would fill, at most 4 MiB of them,
// and never more than were reserved. Faulting pages in one by one costs more than reading
// a small list; a list of a few long lines must not map more than it uses.
std::size_t RecordsMappedAtOnce(std::size_t textSize, std::size_t reserved);

} // namespace Vantoro::StudyList
