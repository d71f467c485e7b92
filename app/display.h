#pragma once

#include "studylist/recordset.h"

#include <QString>
#include <QStringList>

#include <string_view>

class QFont;
class QPoint;
class QRect;
class QWidget;

// Longest part of a record text that a row or a panel shows; matching always uses the
// whole record.
inline constexpr qsizetype MaxShownCharacters = 256;
// Longest part of a record text that a tooltip shows.
inline constexpr qsizetype MaxTipCharacters = 4096;

// A record text as one screen line: decoded by the list's encoding, with control bytes
// (LF among them) and bytes that do not decode shown as visible stand-ins, and cut to
// maxCharacters followed by "…" when longer. Only the bytes needed are decoded, so a
// huge record costs nothing.
QString DisplayText(std::string_view bytes, TListEncoding encoding,
                    qsizetype maxCharacters = MaxShownCharacters);

// A text for a tooltip: broken into lines no wider than width in font (between words
// where a line has room for a word, anywhere in a word longer than a line) and set as
// rich text that keeps those lines, so that nothing in the text is read as markup.
QString TipText(const QString &text, const QFont &font, int width);
// The width a tooltip on a widget wraps at: half the width of the widget's screen.
int TipWidth(const QWidget *widget);

// A byte text of the program's own (UTF-8) as a QString.
QString FromBytes(std::string_view bytes);

// The proportional Gothic faces Japanese text is set in, the original face first.
QStringList GothicFamilies();

// Where a window whose frame is frame goes so that it lies inside available: moved up and
// left just as far as it reaches past the area's bottom and right edges, never past its
// top and left ones; its size stays. A frame that fits keeps its place.
QPoint PlaceInside(const QRect &frame, const QRect &available);

// Moves a shown window by PlaceInside within its screen's available area.
void KeepOnScreen(QWidget *window);
