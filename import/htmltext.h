#pragma once

// Fields that flash-card programs export as HTML, made plain text for the drill.

#include <QString>
#include <QStringView>

// <br> and block tags (p, div, li, tr, td, headings ...) become a space, every other tag
// and every comment is dropped; the entities &amp; &lt; &gt; &quot; &apos; &nbsp; and
// numeric ones (&#26085; &#x65E5;) are decoded, &nbsp; to a plain space. A "<" that does
// not open a tag, an "&" that starts no known entity, and a tag that is never closed
// stay as they are, so a meaning like "a < b & c" survives.
QString HtmlToPlainText(QStringView html);
