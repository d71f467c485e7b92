#include "import/eucjp.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Vantoro::Import {

namespace {

// U+FFFF is no character, and no EUC-JP code decodes to it: a slot that holds it is left
// to the decoder.
constexpr char16_t NotInTable = 0xFFFF;
// A row or cell byte of a two- or three-byte character: 0xA1 to 0xFE, 94 values.
constexpr unsigned FirstCell = 0xA1;
constexpr unsigned Cells = 94;
constexpr unsigned char SingleShift2 = 0x8E; // a half-width katakana follows
constexpr unsigned char SingleShift3 = 0x8F; // a JIS X 0212 character follows

QString Decoded(const std::string &bytes, bool &error)
{
    QStringDecoder decoder("EUC-JP", QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    error = decoder.hasError();
    return text;
}

class TEucJpTable {
public:
    TEucJpTable()
    {
        FAscii.fill(NotInTable);
        FKana.fill(NotInTable);
        FJisX0208.fill(NotInTable);
        FJisX0212.fill(NotInTable);
        std::string ascii;
        for (unsigned b = 0; b < 0x80; ++b)
            ascii += char(b);
        bool error = false;
        const QString text = Decoded(ascii, error);
        if (!error && text.size() == qsizetype(ascii.size())) {
            for (std::size_t b = 0; b < ascii.size(); ++b)
                FAscii[b] = text[qsizetype(b)].unicode();
        }
        FAsciiAsIs = true;
        for (std::size_t b = 0; b < FAscii.size(); ++b)
            FAsciiAsIs = FAsciiAsIs && FAscii[b] == b;
        std::vector<std::string> kana, jisX0208, jisX0212;
        for (unsigned cell = 0; cell < Cells; ++cell)
            kana.push_back({char(SingleShift2), char(FirstCell + cell)});
        for (unsigned row = 0; row < Cells; ++row) {
            for (unsigned cell = 0; cell < Cells; ++cell) {
                jisX0208.push_back({char(FirstCell + row), char(FirstCell + cell)});
                jisX0212.push_back(
                    {char(SingleShift3), char(FirstCell + row), char(FirstCell + cell)});
            }
        }
        Learn(kana, FKana.data());
        Learn(jisX0208, FJisX0208.data());
        Learn(jisX0212, FJisX0212.data());
        const auto isAscii = [](char16_t c) { return c < 0x80; };
        FAsciiFromLonger = std::any_of(FKana.begin(), FKana.end(), isAscii) ||
                           std::any_of(FJisX0208.begin(), FJisX0208.end(), isAscii) ||
                           std::any_of(FJisX0212.begin(), FJisX0212.end(), isAscii);
    }

    // Each byte below 0x80 is its own character, and no longer code gives one below 0x80.
    bool AsciiOnlyFromAscii() const { return FAsciiAsIs && !FAsciiFromLonger; }

    // The table decodes every code of bytes; see DecodeEucJpByTable.
    bool Decodes(std::string_view bytes) const
    {
        const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
        const auto *end = in + bytes.size();
        while (in < end) {
            while (end - in >= 8) {
                std::uint64_t eight;
                std::memcpy(&eight, in, 8);
                if ((eight & 0x8080808080808080u) != 0)
                    break;
                in += 8;
            }
            while (in < end && *in < 0x80) {
                if (FAscii[*in] == NotInTable)
                    return false;
                ++in;
            }
            if (in == end)
                break;
            const char16_t *c = Code(in, end);
            if (c == nullptr || *c == NotInTable)
                return false;
        }
        return true;
    }

    // The characters of bytes that Decodes accepts, one unit a code, from out on.
    char16_t *DecodeChecked(std::string_view bytes, char16_t *out) const
    {
        const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
        const auto *end = in + bytes.size();
        while (in < end) {
            if (*in < 0x80)
                *out++ = FAscii[*in++];
            else
                *out++ = *Code(in, end);
        }
        return out;
    }

    std::optional<QString> Decode(std::string_view bytes) const
    {
        // Every character takes at least one byte and gives one UTF-16 unit.
        QString text(qsizetype(bytes.size()), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
        const auto *end = in + bytes.size();
        while (in < end) {
            if (FAsciiAsIs) {
                // Most of a dictionary line is ASCII: eight bytes are looked at at once.
                while (end - in >= 8) {
                    std::uint64_t eight;
                    std::memcpy(&eight, in, 8);
                    if ((eight & 0x8080808080808080u) != 0)
                        break;
                    for (int i = 0; i < 8; ++i)
                        out[i] = in[i];
                    in += 8;
                    out += 8;
                }
                while (in < end && *in < 0x80)
                    *out++ = *in++;
                if (in == end)
                    break;
            }
            const unsigned byte = *in;
            char16_t c;
            if (byte < 0x80) {
                c = FAscii[byte];
                ++in;
            } else if (byte >= FirstCell && byte < FirstCell + Cells) {
                if (end - in < 2 || !IsCell(in[1]))
                    return std::nullopt;
                c = FJisX0208[(byte - FirstCell) * Cells + (in[1] - FirstCell)];
                in += 2;
            } else if (byte == SingleShift2) {
                if (end - in < 2 || !IsCell(in[1]))
                    return std::nullopt;
                c = FKana[in[1] - FirstCell];
                in += 2;
            } else if (byte == SingleShift3) {
                if (end - in < 3 || !IsCell(in[1]) || !IsCell(in[2]))
                    return std::nullopt;
                c = FJisX0212[(in[1] - FirstCell) * Cells + (in[2] - FirstCell)];
                in += 3;
            } else {
                return std::nullopt;
            }
            if (c == NotInTable)
                return std::nullopt;
            *out++ = c;
        }
        text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
        return text;
    }

private:
    // The slot of the code of two or three bytes at in, which moves past it; nothing when
    // the code is broken or cut short.
    const char16_t *Code(const unsigned char *&in, const unsigned char *end) const
    {
        const unsigned byte = *in;
        if (byte >= FirstCell && byte < FirstCell + Cells) {
            if (end - in < 2 || !IsCell(in[1]))
                return nullptr;
            const char16_t *c = &FJisX0208[(byte - FirstCell) * Cells + (in[1] - FirstCell)];
            in += 2;
            return c;
        }
        if (byte == SingleShift2) {
            if (end - in < 2 || !IsCell(in[1]))
                return nullptr;
            const char16_t *c = &FKana[in[1] - FirstCell];
            in += 2;
            return c;
        }
        if (byte == SingleShift3) {
            if (end - in < 3 || !IsCell(in[1]) || !IsCell(in[2]))
                return nullptr;
            const char16_t *c = &FJisX0212[(in[1] - FirstCell) * Cells + (in[2] - FirstCell)];
            in += 3;
            return c;
        }
        return nullptr;
    }

    static bool IsCell(unsigned char byte) { return byte >= FirstCell && byte < FirstCell + Cells; }

    // Puts into table[i] the character of codes[i], where the decoder reads that code
    // cleanly as one UTF-16 unit. All the codes are decoded in one text, each followed by
    // a line end, which is no byte of a longer character; when the text has an error, the
    // codes that did not come out as the replacement character are tried again together,
    // and only if they still fail is each code decoded alone.
    static void Learn(const std::vector<std::string> &codes, char16_t *table)
    {
        std::vector<std::size_t> tried(codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i)
            tried[i] = i;
        for (int round = 0; round < 2 && !tried.empty(); ++round) {
            std::string bytes;
            for (const std::size_t i : tried)
                bytes += codes[i] + '\n';
            bool error = false;
            const QStringList pieces = Decoded(bytes, error).split(u'\n');
            // The text ends in a line end, so one piece more than codes.
            if (pieces.size() != qsizetype(tried.size()) + 1)
                break;
            if (!error) {
                for (std::size_t k = 0; k < tried.size(); ++k) {
                    if (pieces[qsizetype(k)].size() == 1)
                        table[tried[k]] = pieces[qsizetype(k)][0].unicode();
                }
                return;
            }
            std::vector<std::size_t> kept;
            for (std::size_t k = 0; k < tried.size(); ++k) {
                const QString &piece = pieces[qsizetype(k)];
                if (piece.size() == 1 && piece[0] != QChar::ReplacementCharacter)
                    kept.push_back(tried[k]);
            }
            tried = std::move(kept);
        }
        for (const std::size_t i : tried) {
            bool error = false;
            const QString text = Decoded(codes[i], error);
            if (!error && text.size() == 1)
                table[i] = text[0].unicode();
        }
    }

    std::array<char16_t, 0x80> FAscii;
    bool FAsciiAsIs = false;      // each ASCII byte is its own character
    bool FAsciiFromLonger = true; // a code of two or three bytes gives an ASCII character
    std::array<char16_t, Cells> FKana;
    std::array<char16_t, Cells * Cells> FJisX0208;
    std::array<char16_t, Cells * Cells> FJisX0212;
};

} // namespace

namespace {

const TEucJpTable &Table()
{
    static const TEucJpTable table;
    return table;
}

} // namespace

std::optional<QString> DecodeEucJpByTable(std::string_view bytes)
{
    return Table().Decode(bytes);
}

bool IsPlainEucJp(std::string_view bytes)
{
    return Table().AsciiOnlyFromAscii() && Table().Decodes(bytes);
}

char16_t *DecodePlainEucJp(std::string_view bytes, char16_t *out)
{
    return Table().DecodeChecked(bytes, out);
}

} // namespace Vantoro::Import
