/*
 * Matches header names in English and Japanese against one fixed table and judges from the matches
 * whether a row is a header or a card. The row test asks the single-name lookup about each field
 * that is not blank, so both follow the same table and folding. Nothing is kept between calls, and
 * the table is constant.
 */
#include "import/headernames.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace Vantoro::Import {

using StudyList::TColumn;

namespace {

using namespace std::string_view_literals;

// Lower case: a name is compared with its ASCII letters folded. The table is fixed and
// the man page lists it, so that a learner can name a header that is known.
constexpr auto Names = std::to_array<std::pair<std::u16string_view, TColumn>>({
    {u"kanji"sv, TColumn::Kanj},
    {u"漢字"sv, TColumn::Kanj},
    {u"かんじ"sv, TColumn::Kanj},
    {u"expression"sv, TColumn::Kanj},
    {u"word"sv, TColumn::Kanj},
    {u"vocabulary"sv, TColumn::Kanj},
    {u"vocabulary-kanji"sv, TColumn::Kanj},
    {u"japanese"sv, TColumn::Kanj},
    {u"日本語"sv, TColumn::Kanj},
    {u"単語"sv, TColumn::Kanj},
    {u"言葉"sv, TColumn::Kanj},
    {u"term"sv, TColumn::Kanj},
    {u"character"sv, TColumn::Kanj},
    {u"reading"sv, TColumn::Pron},
    {u"readings"sv, TColumn::Pron},
    {u"kana"sv, TColumn::Pron},
    {u"hiragana"sv, TColumn::Pron},
    {u"vocabulary-kana"sv, TColumn::Pron},
    {u"pronunciation"sv, TColumn::Pron},
    {u"yomi"sv, TColumn::Pron},
    {u"読み"sv, TColumn::Pron},
    {u"よみ"sv, TColumn::Pron},
    {u"読み方"sv, TColumn::Pron},
    {u"かな"sv, TColumn::Pron},
    {u"仮名"sv, TColumn::Pron},
    {u"onyomi"sv, TColumn::Pron},
    {u"on'yomi"sv, TColumn::Pron},
    {u"kunyomi"sv, TColumn::Pron},
    {u"kun'yomi"sv, TColumn::Pron},
    {u"音読み"sv, TColumn::Pron},
    {u"訓読み"sv, TColumn::Pron},
    {u"meaning"sv, TColumn::Mean},
    {u"meanings"sv, TColumn::Mean},
    {u"english"sv, TColumn::Mean},
    {u"vocabulary-english"sv, TColumn::Mean},
    {u"translation"sv, TColumn::Mean},
    {u"definition"sv, TColumn::Mean},
    {u"gloss"sv, TColumn::Mean},
    {u"keyword"sv, TColumn::Mean},
    {u"意味"sv, TColumn::Mean},
    {u"英語"sv, TColumn::Mean},
    {u"英訳"sv, TColumn::Mean},
    {u"訳"sv, TColumn::Mean},
    {u"和訳"sv, TColumn::Mean},
    {u"いみ"sv, TColumn::Mean},
});

// The longest name: a longer field is none, and every field of every card is asked.
constexpr std::size_t LongestName = [] {
    // Worked out at compile time in UTF-16 units, 18 for "vocabulary-english", so a longer name
    // added to the table widens the buffer in HeaderColumn by itself.
    std::size_t longest = 0;
    for (const auto &[name, column] : Names)
        longest = std::max(longest, name.size());
    return longest;
}();

} // namespace

std::optional<TColumn> HeaderColumn(QStringView name)
{
    const QStringView trimmed = name.trimmed();
    const auto size = static_cast<std::size_t>(trimmed.size());
    // This must come before the copy: folded has room for LongestName units and no more.
    if (size > LongestName)
        return std::nullopt;
    std::array<char16_t, LongestName> folded;
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t c = trimmed[static_cast<qsizetype>(i)].unicode();
        // Only A to Z is folded, so "Kanji" becomes "kanji", while a full-width "Ｋ" stays as it is
        // and matches nothing.
        folded[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    // Only the first size units of folded are set, so the view ends there. A blank name gives an
    // empty view, which equals no entry.
    const std::u16string_view text(folded.data(), size);
    for (const auto &[known, column] : Names)
        if (known == text)
            return column;
    return std::nullopt;
}

bool LooksLikeHeader(std::initializer_list<QStringView> fields)
{
    bool kanji = false;
    for (const QStringView field : fields) {
        // Blank fields are skipped here because HeaderColumn gives nothing for them, which would
        // end the test as an unknown name does.
        if (field.trimmed().isEmpty())
            continue;
        const std::optional<TColumn> column = HeaderColumn(field);
        if (!column)
            return false;
        kanji = kanji || column == TColumn::Kanj;
    }
    // "reading" and "meaning" alone give false, as does a row of blanks only.
    return kanji;
}

} // namespace Vantoro::Import
