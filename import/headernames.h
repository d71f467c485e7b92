#pragma once

// The names a table's first row or a deck's note type gives the columns a card is made of,
// in English and Japanese: a header row is known by them, and a card made of them is a
// header taken for a card.

#include "studylist/cardtypes.h"

#include <QStringView>

#include <initializer_list>
#include <optional>

namespace Vantoro::Import {

// The card column a header name stands for, compared without the blanks at its ends and
// with ASCII letters in either case ("Kanji", " 漢字 ", "READING"); nothing for any other
// name.
std::optional<StudyList::TColumn> HeaderColumn(QStringView name);

// Whether fields read as a header rather than a card: each one that is not empty names a
// column, and one of them the kanji column.
bool LooksLikeHeader(std::initializer_list<QStringView> fields);

} // namespace Vantoro::Import
