#pragma once

// KANJIDIC: one kanji a line, "亜 3021 U4e9c B1 G8 S7 F1509 ... ア つ.ぐ T1 や {Asia} ...".
// Each line becomes one card: the on and kun readings, the meanings, and the grade as
// the card's group.

#include "import/importcard.h"
#include "import/textdecode.h"

#include <optional>
#include <string_view>
#include <vector>

inline constexpr const char *KanjidicDefaultPath = "/usr/share/edict/kanjidic";
inline constexpr const char *KanjidicPackage = "kanjidic";

struct TKanjidicOptions {
    std::vector<int> Grades;         // empty: every grade; 0 stands for the kanji without a grade
    std::optional<int> FrequencyMax; // keeps only kanji with a frequency rank at most this
    std::optional<int> StrokesMin, StrokesMax;
    // The kanji to keep, in this order; the grade groups and their keys are dropped then.
    std::optional<std::vector<char32_t>> OnlyKanji;
    TInputEncoding Encoding = TInputEncoding::EucJp;
};

// One entry's reading field: on readings (katakana) first, then kun readings (hiragana),
// each in the order of the line, joined by "・"; name readings (after T1) and radical
// names (after T2) are not readings of the kanji. Okurigana after the "." go in
// brackets, "ひと.つ" → "ひと(つ)"; the "-" of a prefix or suffix ("ひと-", "-う") is
// dropped, and a reading that is then the same as an earlier one is left out.
// Cards are ordered by grade (1 to 6, 8, 9, 10, then none), then frequency rank (none
// last), then strokes, then the order of the file; with OnlyKanji in that order.
// A line is left out with a note when its first field is not one Han character, when a
// "{" in it is never closed, or when it is the last line and has no line end (the file
// was cut short); lines in the other encoding are left out and named in one note.
TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options);

// The characters of a text, each once, in the order they first appear there: the list
// of kanji to keep, such as a textbook's lesson list. Undecodable lines are noted and
// left out.
struct TKanjiSelection {
    std::vector<char32_t> Kanji;
    std::vector<TImportNote> Notes;
    std::int64_t Undecodable = 0;
};
TKanjiSelection KanjiOfText(std::string_view bytes);
