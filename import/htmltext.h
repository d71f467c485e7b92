#pragma once

// Fields that flash-card programs export as HTML, made plain text for the drill.

#include <QString>
#include <QStringView>

namespace Vantoro::Import {

// <br> and block tags (p, div, li, tr, td, headings ...) become a space, every other tag
// and every comment is dropped; every named entity of HTML 4 (&amp; &eacute; &hellip;
// &mdash; ...) and numeric ones (&#26085; &#x65E5;) are decoded, &nbsp; to a plain space.
// A "<" that does not open a tag, an "&" that starts no known entity, and a tag that is
// never closed stay as they are, so a meaning like "a < b & c" survives. The time is
// linear in the length of the field, whatever it holds.
QString HtmlToPlainText(QStringView html);

} // namespace Vantoro::Import
