#pragma once

#include "studylist/cardtypes.h"

#include <QString>
#include <QStringList>

#include <string_view>

class QFont;

namespace Vantoro::App {

// Longest part of a record text that a row or a panel shows; matching always uses the
// whole record.
inline constexpr qsizetype MaxShownCharacters = 256;
// Longest part of a record text that a tooltip shows.
inline constexpr qsizetype MaxTipCharacters = 4096;

// A record text as one screen line: decoded by the list's encoding, with control bytes
// (LF among them) and bytes that do not decode shown as visible stand-ins, and cut to
// maxCharacters followed by "…" when longer. Only the bytes needed are decoded, so a
// huge record costs nothing.
QString DisplayText(std::string_view bytes, StudyList::TListEncoding encoding,
                    qsizetype maxCharacters = MaxShownCharacters);

// A text for a tooltip: broken into lines no wider than width in font (between words
// where a line has room for a word, anywhere in a word longer than a line) and set as
// rich text that keeps those lines, so that nothing in the text is read as markup.
QString TipText(const QString &text, const QFont &font, int width);

// A byte text of the program's own (UTF-8) as a QString.
QString FromBytes(std::string_view bytes);

// The proportional Gothic faces Japanese text is set in, the original face first.
QStringList GothicFamilies();

} // namespace Vantoro::App
