#pragma once

// The text of a flash-card deck's note field as the drill shows it: plain text without
// the markup the deck program adds for sound, pictures, cloze deletions and furigana.

#include <QString>
#include <QStringView>

#include <optional>

namespace Vantoro::Import {

struct TAnkiFieldText {
    QString Text;    // the field as plain text, furigana bases kept, without blanks at its ends
    QString Reading; // the same with each base replaced by its furigana; empty without any
};

// [sound:…] tags are dropped; a cloze deletion "{{c1::text::hint}}" becomes "text" (and
// one inside another its text too); the HTML is made plain text as for tables, so images
// and every other tag go. Furigana are written "漢字[かんじ]": the base is the run of
// characters before "[" back to a blank, a bracket or the start of the field,
// and one blank before a base only marks where it starts and is dropped, so
// "日本[にほん] 語[ご]" is "日本語" read "にほんご". A "[" with nothing before it, or
// nothing or another "[" inside, is text. Linear in the length of the field.
// Ruby markup "<ruby>漢字<rt>かんじ</rt></ruby>" counts as the furigana "漢字[かんじ]",
// its <rp> brackets dropped.
TAnkiFieldText AnkiFieldText(QStringView field);

// Text of kana only: hiragana, katakana, and "・", "ー", "、" and blanks between them, with
// at least one kana letter.
bool IsKanaOnly(QStringView text);

struct TAnkiReadingLine {
    QString Reading, Meaning;
};

// A field that holds a reading line and a meaning line, "やま・サン<br>mountain": its first
// line (up to a <br>, a block tag or a line end) is a reading when it is kana only and
// text follows it; the rest is the meaning, as AnkiFieldText makes it.
std::optional<TAnkiReadingLine> ReadingLine(QStringView field);

// Readings apart by blanks, commas, "、", "・", ";" or "/" written as the dictionary
// converters write them: apart by "・", okurigana in brackets ("い.きる" is "い(きる)").
QString ReadingList(QStringView text);

} // namespace Vantoro::Import
