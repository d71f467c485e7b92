#include "import/headernames.h"

#include <QString>

#include <array>
#include <utility>

namespace Vantoro::Import {

using StudyList::TColumn;

namespace {

// Lower case: a name is compared with its ASCII letters folded. The table is fixed and
// the man page lists it, so that a learner can name a header that is known.
const std::array<std::pair<const char16_t *, TColumn>, 45> Names{{
    {u"kanji", TColumn::Kanj},
    {u"漢字", TColumn::Kanj},
    {u"かんじ", TColumn::Kanj},
    {u"expression", TColumn::Kanj},
    {u"word", TColumn::Kanj},
    {u"vocabulary", TColumn::Kanj},
    {u"vocabulary-kanji", TColumn::Kanj},
    {u"japanese", TColumn::Kanj},
    {u"日本語", TColumn::Kanj},
    {u"単語", TColumn::Kanj},
    {u"言葉", TColumn::Kanj},
    {u"term", TColumn::Kanj},
    {u"character", TColumn::Kanj},
    {u"reading", TColumn::Pron},
    {u"readings", TColumn::Pron},
    {u"kana", TColumn::Pron},
    {u"hiragana", TColumn::Pron},
    {u"vocabulary-kana", TColumn::Pron},
    {u"pronunciation", TColumn::Pron},
    {u"yomi", TColumn::Pron},
    {u"読み", TColumn::Pron},
    {u"よみ", TColumn::Pron},
    {u"読み方", TColumn::Pron},
    {u"かな", TColumn::Pron},
    {u"仮名", TColumn::Pron},
    {u"onyomi", TColumn::Pron},
    {u"on'yomi", TColumn::Pron},
    {u"kunyomi", TColumn::Pron},
    {u"kun'yomi", TColumn::Pron},
    {u"音読み", TColumn::Pron},
    {u"訓読み", TColumn::Pron},
    {u"meaning", TColumn::Mean},
    {u"meanings", TColumn::Mean},
    {u"english", TColumn::Mean},
    {u"vocabulary-english", TColumn::Mean},
    {u"translation", TColumn::Mean},
    {u"definition", TColumn::Mean},
    {u"gloss", TColumn::Mean},
    {u"keyword", TColumn::Mean},
    {u"意味", TColumn::Mean},
    {u"英語", TColumn::Mean},
    {u"英訳", TColumn::Mean},
    {u"訳", TColumn::Mean},
    {u"和訳", TColumn::Mean},
    {u"いみ", TColumn::Mean},
}};

QString Folded(QStringView name)
{
    QString text = name.trimmed().toString();
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    return text;
}

} // namespace

std::optional<TColumn> HeaderColumn(QStringView name)
{
    const QString folded = Folded(name);
    for (const auto &[known, column] : Names)
        if (folded == QStringView(known))
            return column;
    return std::nullopt;
}

bool LooksLikeHeader(std::initializer_list<QStringView> fields)
{
    bool kanji = false;
    for (const QStringView field : fields) {
        if (field.trimmed().isEmpty())
            continue;
        const std::optional<TColumn> column = HeaderColumn(field);
        if (!column)
            return false;
        kanji = kanji || column == TColumn::Kanj;
    }
    return kanji;
}

} // namespace Vantoro::Import
