#pragma once

// KANJIDIC lines in EUC-JP read from their bytes: the fast form of the reading of decoded
// lines, with the same words (kanjidicwords.h). A line is mostly codes of other
// dictionaries, which no card shows; only the kanji, the readings and the meanings are
// decoded.

#include "import/kanjicards.h"
#include "import/kanjidicwords.h"

#include <QString>

#include <optional>
#include <string_view>

namespace Vantoro::Import {

class TKanjidicByteReader {
public:
    // For the lines of a text of textSize bytes. The entries view a text the reader
    // holds, so the reader outlives them.
    explicit TKanjidicByteReader(std::size_t textSize);

    // The entry of a line (its Line left at 0), the same as its decoded text gives;
    // nothing when the line is not plain EUC-JP (IsPlainEucJp) or not an entry, which the
    // general way then reads, and names what is wrong with it.
    std::optional<TKanjiEntry> Read(std::string_view line);
    // The same into entry, whose list of texts keeps its room; false where Read gives
    // nothing. keysOnly: only the kanji's text is decoded, the readings and meanings left
    // empty, for a reader that keeps no more than an entry's kanji and numbers.
    bool Read(std::string_view line, TKanjiEntry &entry, bool keysOnly);
    // The same for a line known to be plain EUC-JP, whose entry Read read before.
    bool ReadPlain(std::string_view line, TKanjiEntry &entry, bool keysOnly);
    // The next line's words are decoded over those of the lines before, for a reader that
    // is done with an entry before it reads the next, so that it holds one line's text.
    void Rewind();

private:
    QString FText; // one unit a byte at most, so it never grows
    char16_t *FBegin = nullptr;
    char16_t *FEnd = nullptr; // where the decoded words end in it
    TKanjidicWords FWords;
};

} // namespace Vantoro::Import
