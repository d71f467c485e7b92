#include "import/ankifield.h"

#include "import/htmltext.h"
#include "import/kanjicards.h"

#include <QStringList>

#include <array>
#include <utility>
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

// The tags of a text, looked at from left to right: the ">" that ends one is looked for
// once for all the "<" before it, so a text of many "<" stays linear.
struct TTag {
    QStringView Name;
    bool Closing = false;
    qsizetype Length = 0; // 0: no tag here
};

class TTagScanner {
public:
    explicit TTagScanner(QStringView text) : FText(text) {}

    // The tag at i; i never goes back from one call to the next.
    TTag At(qsizetype i)
    {
        TTag tag;
        if (i >= FText.size() || FText[i] != u'<')
            return tag;
        qsizetype k = i + 1;
        if (k < FText.size() && FText[k] == u'/') {
            tag.Closing = true;
            ++k;
        }
        const qsizetype start = k;
        while (k < FText.size() &&
               ((FText[k] >= u'a' && FText[k] <= u'z') || (FText[k] >= u'A' && FText[k] <= u'Z') ||
                (FText[k] >= u'0' && FText[k] <= u'9')))
            ++k;
        if (k == start || k == FText.size() ||
            (FText[k] != u'>' && FText[k] != u'/' && !FText[k].isSpace()))
            return tag;
        if (FClose != -1 && FClose < k)
            FClose = FText.indexOf(u'>', k);
        if (FClose < 0)
            return tag;
        tag.Name = FText.sliced(start, k - start);
        tag.Length = FClose + 1 - i;
        return tag;
    }

private:
    QStringView FText;
    qsizetype FClose = -2; // the next ">", -1 when there is none
};

bool Named(const TTag &tag, QStringView name)
{
    return tag.Length > 0 && tag.Name.compare(name, Qt::CaseInsensitive) == 0;
}

// Ruby markup, "<ruby>漢字<rt>かんじ</rt></ruby>", written as furigana " 漢字[かんじ]", so
// that its base is the text and its rt the reading; <rp> holds the brackets a reader
// without ruby shows, and goes. A <ruby> that is never closed stays as it is.
QString RubyAsFurigana(QStringView field)
{
    QString out;
    out.reserve(field.size());
    const qsizetype lastClose = field.lastIndexOf(u"</ruby", -1, Qt::CaseInsensitive);
    TTagScanner tags(field);
    qsizetype i = 0;
    while (i < field.size()) {
        const qsizetype open = i < lastClose ? field.indexOf(u"<ruby", i, Qt::CaseInsensitive) : -1;
        const TTag opening = open >= 0 && open < lastClose ? tags.At(open) : TTag{};
        if (!Named(opening, u"ruby") || opening.Closing) {
            if (open < 0 || open >= lastClose) {
                out += field.sliced(i);
                return out;
            }
            out += field.sliced(i, open + 1 - i);
            i = open + 1;
            continue;
        }
        out += field.sliced(i, open - i);
        QString base, reading;
        bool inReading = false, inBrackets = false;
        qsizetype j = open + opening.Length;
        while (j < field.size()) {
            const TTag tag = tags.At(j);
            if (Named(tag, u"ruby") && tag.Closing) {
                j += tag.Length;
                break;
            }
            if (Named(tag, u"rt")) {
                if (tag.Closing && inReading) {
                    out += u' ' + base + u'[' + reading + u']';
                    base.clear();
                    reading.clear();
                }
                inReading = !tag.Closing;
                j += tag.Length;
                continue;
            }
            if (Named(tag, u"rp")) {
                inBrackets = !tag.Closing;
                j += tag.Length;
                continue;
            }
            if (tag.Length > 0) {
                if (!inReading && !inBrackets)
                    base += field.sliced(j, tag.Length);
                j += tag.Length;
                continue;
            }
            const QChar c = field[j++];
            // A bracket in a reading would end the furigana early.
            if (inReading && c != u'[' && c != u']')
                reading += c;
            else if (!inReading && !inBrackets)
                base += c;
        }
        out += base;
        i = j;
    }
    return out;
}

// Whether a "<" is followed by an "r", as a ruby tag begins.
bool MayHoldRuby(QStringView text)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 1 < text.size();
         at = text.indexOf(u'<', at + 1)) {
        if (text[at + 1] == u'r' || text[at + 1] == u'R')
            return true;
    }
    return false;
}

bool IsKanaOrMark(char16_t c)
{
    return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF65 && c <= 0xFF9F) || c == 0x3001 ||
           c == u' ' || c == 0x3000;
}

bool IsKanaLetter(char16_t c)
{
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9D);
}

// Where the first line of a field's HTML ends: at a line break, or at a block tag that
// follows some text. -1 with no such tag.
std::pair<qsizetype, qsizetype> FirstLineEnd(QStringView html)
{
    bool text = false;
    TTagScanner tags(html);
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] == u'\n' && text)
            return {i, i + 1};
        const TTag tag = tags.At(i);
        if (tag.Length == 0) {
            text = text || !html[i].isSpace();
            continue;
        }
        if (text && (Named(tag, u"br") || Named(tag, u"div") || Named(tag, u"p")))
            return {i, i + tag.Length};
        i += tag.Length - 1;
    }
    return {-1, -1};
}

} // namespace

bool IsPlainAnkiField(std::string_view field)
{
    // The bytes that begin what AnkiFieldText changes: a tag or ruby, an entity, sound or
    // furigana, a cloze deletion. In UTF-8 none of them is part of another character.
    static constexpr std::array<bool, 256> Marks = [] {
        std::array<bool, 256> marks{};
        for (const unsigned char c : {'<', '&', '[', '{'})
            marks[c] = true;
        return marks;
    }();
    for (const char c : field) {
        if (Marks[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

namespace {

// Whether the character whose UTF-8 begins at text[at] is a blank by QChar::isSpace(), and
// where it ends. Beyond ASCII only characters of the lead bytes C2 (U+0085, U+00A0), E1
// (U+1680), E2 (U+2000 to U+205F) and E3 (U+3000) are.
bool IsSpaceAt(std::string_view text, std::size_t at, std::size_t &after)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    after = at + 1;
    if (lead < 0x80)
        return lead == ' ' || (lead >= '\t' && lead <= '\r');
    while (after < text.size() && (static_cast<unsigned char>(text[after]) & 0xC0) == 0x80)
        ++after;
    if (lead != 0xC2 && (lead < 0xE1 || lead > 0xE3))
        return false;
    char32_t c = lead & (lead >= 0xE0 ? 0x0F : 0x1F);
    for (std::size_t i = at + 1; i < after; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return QChar::isSpace(c);
}

} // namespace

std::string_view TrimmedUtf8(std::string_view text)
{
    std::size_t after = 0;
    while (!text.empty() && IsSpaceAt(text, 0, after))
        text.remove_prefix(after);
    while (!text.empty()) {
        std::size_t first = text.size() - 1;
        while (first > 0 && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80)
            --first;
        if (!IsSpaceAt(text, first, after) || after != text.size())
            break;
        text.remove_suffix(text.size() - first);
    }
    return text;
}

TAnkiFieldReader::TText TAnkiFieldReader::Read(std::string_view field)
{
    if (IsPlainAnkiField(field))
        return {TrimmedUtf8(field), {}};
    const TAnkiFieldText text =
        AnkiFieldText(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())));
    const auto assign = [](std::string &to, const QString &from) {
        const QByteArray bytes = from.toUtf8();
        to.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return std::string_view(to);
    };
    const std::string_view plain = assign(FText, text.Text);
    return {plain, text.Reading.isEmpty() ? std::string_view() : assign(FReading, text.Reading)};
}

std::optional<TAnkiReadingLine> ReadingLine(std::string_view field)
{
    if (field.find('<') == std::string_view::npos && field.find('\n') == std::string_view::npos)
        return std::nullopt;
    return ReadingLine(
        QStringView(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()))));
}

bool IsKanaOnly(QStringView text)
{
    bool kana = false;
    for (const QChar c : text) {
        if (!IsKanaOrMark(c.unicode()))
            return false;
        kana = kana || IsKanaLetter(c.unicode());
    }
    return kana;
}

std::optional<TAnkiReadingLine> ReadingLine(QStringView field)
{
    const QString html = WithoutCloze(WithoutSound(field));
    const auto [end, rest] = FirstLineEnd(html);
    if (end < 0)
        return std::nullopt;
    TAnkiReadingLine line{HtmlToPlainText(QStringView(html).first(end)).trimmed(),
                          AnkiFieldText(QStringView(html).sliced(rest)).Text};
    if (!IsKanaOnly(line.Reading) || line.Meaning.isEmpty())
        return std::nullopt;
    return line;
}

QString ReadingList(QStringView text)
{
    QStringList readings;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool cut = i == text.size() || text[i].isSpace() || text[i] == u',' ||
                         text[i] == u'、' || text[i] == u'，' || text[i] == u';' ||
                         text[i] == u'；' || text[i] == u'・' || text[i] == u'/' ||
                         text[i] == u'／';
        if (!cut)
            continue;
        if (i > start)
            readings << KanjiReadingText(text.sliced(start, i - start));
        start = i + 1;
    }
    return readings.join(u'・');
}

TAnkiFieldText AnkiFieldText(QStringView field)
{
    // Each pass only where its markup can be, since most fields hold one kind or none: each
    // leaves a text without its mark as it is.
    QString text = field.contains(u"[sound:") ? WithoutSound(field) : field.toString();
    if (text.contains(u"{{"))
        text = WithoutCloze(text);
    if (MayHoldRuby(text))
        text = RubyAsFurigana(text);
    if (text.contains(u'<') || text.contains(u'&'))
        text = HtmlToPlainText(text);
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
