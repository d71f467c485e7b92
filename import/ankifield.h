#pragma once

// The text of a flash-card deck's note field as the drill shows it: plain text without
// the markup the deck program adds for sound, pictures, cloze deletions and furigana.

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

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

// The same for a field in valid UTF-8, in UTF-8, for a deck read a note at a time. A field
// with none of "<", "&", "[" and "{" holds no markup and no furigana: its text is its bytes
// without the blanks at their ends, given back without a copy. Any other goes through
// AnkiFieldText.
class TAnkiFieldReader {
public:
    struct TText {
        std::string_view Text, Reading; // valid until the next call
    };
    TText Read(std::string_view field);

private:
    std::string FText, FReading;
};

// Whether a field in UTF-8 is one that AnkiFieldText gives back as it is, but for the
// blanks at its ends: one without "<", "&", "[" and "{".
bool IsPlainAnkiField(std::string_view field);

// UTF-8 text without the blanks at its ends, those QString::trimmed() takes off.
std::string_view TrimmedUtf8(std::string_view text);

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
// The same for a field in UTF-8; one without "<" and without a line end is one line, and
// none is looked for in it.
std::optional<TAnkiReadingLine> ReadingLine(std::string_view field);

// Readings apart by blanks, commas, "、", "・", ";" or "/" written as the dictionary
// converters write them: apart by "・", okurigana in brackets ("い.きる" is "い(きる)").
QString ReadingList(QStringView text);

} // namespace Vantoro::Import
