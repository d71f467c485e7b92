#include "import/htmltext.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>

namespace Vantoro::Import {

namespace {

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsBlockTag(QStringView name)
{
    static constexpr std::array<QStringView, 25> Blocks{
        u"br", u"p",  u"div", u"li",    u"ul",    u"ol",      u"dl",        u"dt", u"dd",
        u"tr", u"td", u"th",  u"table", u"tbody", u"thead",   u"h1",        u"h2", u"h3",
        u"h4", u"h5", u"h6",  u"hr",    u"pre",   u"section", u"blockquote"};
    for (const QStringView block : Blocks) {
        if (name.compare(block, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// No entity we decode is longer than 12 characters with its "&" and ";" ("&thetasym;",
// "&#x10FFFF;", a numeric one with leading zeros), so its end is looked for no further:
// a field of many "&" stays linear.
constexpr qsizetype LongestEntity = 12;

bool IsEntityNameCharacter(QChar c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'#';
}

// The entity at the start of text ("&...;"), decoded; 0 when it is none we know.
char32_t Entity(QStringView text, qsizetype &length)
{
    qsizetype semicolon = 1;
    const qsizetype limit = std::min(text.size(), LongestEntity);
    while (semicolon < limit && IsEntityNameCharacter(text[semicolon]))
        ++semicolon;
    if (semicolon < 2 || semicolon == limit || text[semicolon] != u';')
        return 0;
    const QStringView name = text.sliced(1, semicolon - 1);
    length = semicolon + 1;
    if (name.front() == u'#') {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        bool ok = false;
        const uint value = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Only characters a text may hold: no NUL, no surrogate, nothing past U+10FFFF.
        if (!ok || value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return 0;
        return value;
    }
    // A no-break space would look like a blank to the learner and not be one to the drill.
    if (name == u"nbsp")
        return U' ';
    const QByteArray latin = name.toLatin1();
    const htmlEntityDesc *known =
        ::htmlEntityLookup(reinterpret_cast<const xmlChar *>(latin.constData()));
    return known != nullptr ? known->value : 0;
}

void AppendSpace(QString &out)
{
    if (!out.isEmpty() && !out.back().isSpace())
        out += u' ';
}

} // namespace

QString HtmlToPlainText(QStringView html)
{
    // Only a tag, a comment or an entity changes the text.
    if (!html.contains(u'<') && !html.contains(u'&'))
        return html.toString();
    QString out;
    out.reserve(html.size());
    // The space a tag leaves takes the place of the blanks that follow it in the source.
    bool afterTag = false;
    // The next ">" and "-->" at or after the place they were last looked for from, or
    // the text's size when there is none: each is searched for once per stretch of text,
    // so a field of many "<a" or "<!--" without an end is read in linear time.
    qsizetype nextClose = -1, nextCommentEnd = -1;
    const auto findFrom = [&html](qsizetype &cached, qsizetype from, QStringView what) {
        if (cached < from) {
            const qsizetype found = html.indexOf(what, from);
            cached = found < 0 ? html.size() : found;
        }
        return cached < html.size() ? cached - from : qsizetype(-1);
    };
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        const QStringView rest = html.sliced(i);
        if (c == u'<' && rest.startsWith(u"<!--")) {
            const qsizetype close = findFrom(nextCommentEnd, i, u"-->");
            if (close >= 0) {
                i += close + 3;
                continue;
            }
        } else if (c == u'<' && rest.size() > 1 &&
                   (IsAsciiLetter(rest[1]) || rest[1] == u'/' || rest[1] == u'!')) {
            const qsizetype close = findFrom(nextClose, i, u">");
            if (close >= 0) {
                qsizetype nameBegin = rest[1] == u'/' ? 2 : 1;
                qsizetype nameEnd = nameBegin;
                while (nameEnd < close && (IsAsciiLetter(rest[nameEnd]) || rest[nameEnd].isDigit()))
                    ++nameEnd;
                if (IsBlockTag(rest.sliced(nameBegin, nameEnd - nameBegin))) {
                    AppendSpace(out);
                    afterTag = true;
                }
                i += close + 1;
                continue;
            }
        }
        QString character(c);
        qsizetype length = 1;
        if (c == u'&') {
            if (const char32_t decoded = Entity(rest, length))
                character = QString::fromUcs4(&decoded, 1);
            else
                length = 1;
        }
        const bool space = character == u" " || (character.size() == 1 && c.isSpace());
        if (!(afterTag && space && !out.isEmpty() && out.back().isSpace()))
            out += character;
        afterTag = afterTag && space;
        i += length;
    }
    return out;
}

} // namespace Vantoro::Import
