#pragma once

// The names a table's first row or a deck's note type gives the columns a card is made of,
// in English and Japanese: a header row is known by them, and a card made of them is a
// header taken for a card.

#include "studylist/cardtypes.h"

#include <QStringView>

#include <optional>

namespace Vantoro::Import {

// The card column a header name stands for, compared without the blanks at its ends and
// with ASCII letters in either case ("Kanji", " 漢字 ", "READING"); nothing for any other
// name.
std::optional<StudyList::TColumn> HeaderColumn(QStringView name);

// Whether three texts read as a header rather than a card: the first names the kanji
// column and each other one that is not empty names a column too.
bool LooksLikeHeader(QStringView kanji, QStringView reading, QStringView meaning);

} // namespace Vantoro::Import
