#include "import/ankifield.h"

#include "import/htmltext.h"

#include <vector>

namespace Vantoro::Import {

namespace {

QString WithoutSound(QStringView field)
{
    QString out;
    out.reserve(field.size());
    qsizetype i = 0;
    for (;;) {
        const qsizetype tag = field.indexOf(u"[sound:", i);
        const qsizetype close = tag < 0 ? -1 : field.indexOf(u']', tag);
        if (close < 0) {
            out += field.sliced(i);
            return out;
        }
        out += field.sliced(i, tag - i);
        i = close + 1;
    }
}

// The length of a cloze opening "{{c<digits>::" at the start of text, or 0.
qsizetype ClozeOpening(QStringView text)
{
    if (!text.startsWith(u"{{c") && !text.startsWith(u"{{C"))
        return 0;
    qsizetype i = 3;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    return i > 3 && text.sliced(i).startsWith(u"::") ? i + 2 : 0;
}

// Each opened deletion keeps its text and drops its hint, the part after its own "::".
QString WithoutCloze(QStringView field)
{
    // An opening counts only when a "}}" follows somewhere, so a lone "{{c1::" stays.
    const qsizetype lastClose = field.lastIndexOf(u"}}");
    QString out;
    out.reserve(field.size());
    std::vector<bool> inHint; // one for each open deletion
    std::size_t hints = 0;    // how many of them are in their hint
    qsizetype i = 0;
    while (i < field.size()) {
        const QStringView rest = field.sliced(i);
        if (const qsizetype opening = i < lastClose ? ClozeOpening(rest) : 0) {
            inHint.push_back(false);
            i += opening;
            continue;
        }
        if (!inHint.empty() && rest.startsWith(u"}}")) {
            hints -= inHint.back() ? 1 : 0;
            inHint.pop_back();
            i += 2;
            continue;
        }
        if (!inHint.empty() && !inHint.back() && rest.startsWith(u"::")) {
            inHint.back() = true;
            ++hints;
            i += 2;
            continue;
        }
        if (hints == 0)
            out += field[i];
        ++i;
    }
    return out;
}

} // namespace

TAnkiFieldText AnkiFieldText(QStringView field)
{
    const QString text = HtmlToPlainText(WithoutCloze(WithoutSound(field)));
    TAnkiFieldText result;
    QString base, reading;
    bool furigana = false;
    qsizetype done = 0; // text before this is in base and reading already
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'[', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        if (close < 0)
            break;
        const QStringView inner = QStringView(text).sliced(open + 1, close - open - 1);
        if (const qsizetype nested = inner.lastIndexOf(u'['); nested >= 0) {
            // Only the last "[" before the "]" can hold furigana.
            from = open + 1 + nested;
            continue;
        }
        // A base holds no blank and no bracket, so each character is looked at once here.
        qsizetype start = open;
        while (start > done && text[start - 1] != u' ' && text[start - 1] != u']' &&
               text[start - 1] != u'[')
            --start;
        if (start == open || inner.isEmpty()) {
            from = close + 1;
            continue;
        }
        QStringView before = QStringView(text).sliced(done, start - done);
        if (before.endsWith(u' '))
            before.chop(1);
        const QStringView written = QStringView(text).sliced(start, open - start);
        base += before;
        base += written;
        reading += before;
        reading += inner;
        furigana = true;
        done = from = close + 1;
    }
    base += QStringView(text).sliced(done);
    result.Text = base.trimmed();
    if (furigana) {
        reading += QStringView(text).sliced(done);
        result.Reading = reading.trimmed();
    }
    return result;
}

} // namespace Vantoro::Import
