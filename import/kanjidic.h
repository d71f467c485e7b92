#pragma once

// KANJIDIC: one kanji a line, "亜 3021 U4e9c B1 G8 S7 F1509 ... ア つ.ぐ T1 や {Asia} ...".
// Each line becomes one card: the on and kun readings, the meanings, and the grade as
// the card's group.

#include "import/importcard.h"
#include "import/kanjicards.h"
#include "import/textdecode.h"

#include <string_view>
#include <vector>

namespace Vantoro::Import {

class TCardSink;

inline constexpr const char *KanjidicDefaultPath = "/usr/share/edict/kanjidic";
inline constexpr const char *KanjidicPackage = "kanjidic";

struct TKanjidicOptions : TKanjiChoice {
    TInputEncoding Encoding = TInputEncoding::EucJp;
};

// One entry's readings: the katakana ones are on readings, the hiragana ones kun
// readings; name readings (after T1) and radical names (after T2) are not readings of
// the kanji. The first G, S, F and J fields give the grade, strokes (later S fields are
// common miscounts), frequency rank and JLPT level. The cards are those of
// AppendKanjiCards.
// A line is left out with a note when its first field is not one Han character, when a
// "{" in it is never closed, or when it is the last line and has no line end (the file
// was cut short); lines in the other encoding are left out and named in one note.
// In EUC-JP the entries are read from the bytes of the lines, and only the lines that do
// not give one are decoded first.
TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options);
// The same with each card handed to sink as it is made, in the list's order, so that no
// card is held: the entries of KANJIDIC in EUC-JP are kept as the places of their lines.
TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options,
                              TCardSink &sink);

// The same, with every line decoded before it is read: the general form, in any
// encoding.
TImportResult ConvertKanjidicDecoded(std::string_view bytes, const TKanjidicOptions &options);

// The characters of a text, each once, in the order they first appear there: the list
// of kanji to keep, such as a textbook's lesson list. Undecodable lines are noted and
// left out.
struct TKanjiSelection {
    std::vector<char32_t> Kanji;
    std::vector<TImportNote> Notes;
    std::int64_t Undecodable = 0;
};
TKanjiSelection KanjiOfText(std::string_view bytes);

} // namespace Vantoro::Import
