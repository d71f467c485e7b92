#include "shiftjis/shiftjis.h"

#include "base/shiftjisbytes.h"

#include <algorithm>

namespace Vantoro::ShiftJis {

namespace {

constexpr const char *Codec = "Windows-31J";

// The ASCII bytes the codec does not take one to one.
constexpr std::string_view SwappedBytes("\x1A\x1C\x7F");

bool IsSecondByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

} // namespace

std::optional<QByteArray> TShiftJisCodec::Encode(QStringView text)
{
    QByteArray bytes;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].unicode() < 0x80) {
            bytes += static_cast<char>(text[i].unicode());
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].unicode() >= 0x80)
            ++end;
        const QStringView run = text.sliced(i, end - i);
        if (!FEncoder)
            FEncoder.emplace(Codec, QStringEncoder::Flag::Stateless);
        const QByteArray encoded = FEncoder->encode(run);
        if (FEncoder->hasError()) {
            FEncoder.reset();
            return std::nullopt;
        }
        bool undecodable = false;
        if (Decode(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())),
                   undecodable) != run ||
            undecodable)
            return std::nullopt;
        bytes += encoded;
        i = end;
    }
    return bytes;
}

QString TShiftJisCodec::Decode(std::string_view bytes, bool &undecodable)
{
    return DecodeParts(bytes, &undecodable);
}

QString TShiftJisCodec::Decode(std::string_view bytes)
{
    return DecodeParts(bytes, nullptr);
}

QString TShiftJisCodec::DecodeParts(std::string_view bytes, bool *undecodable)
{
    // Without a swapped byte, the codec's ASCII is ASCII: the whole text in one call.
    if (bytes.find_first_of(SwappedBytes) == std::string_view::npos)
        return DecodeRun(bytes, undecodable);
    QString text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text += QChar(b);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80) {
            const bool pair = Base::IsShiftJisLeadByte(static_cast<unsigned char>(bytes[end])) &&
                              end + 1 < bytes.size() &&
                              IsSecondByte(static_cast<unsigned char>(bytes[end + 1]));
            end += pair ? 2 : 1;
        }
        text += DecodeRun(bytes.substr(i, end - i), undecodable);
        i = end;
    }
    return text;
}

QString TShiftJisCodec::DecodeRun(std::string_view bytes, bool *undecodable)
{
    if (FDecoder && undecodable != nullptr && FDecoder->hasError())
        FDecoder.reset();
    // Made in place, never moved: the codec keeps the address of its error count.
    if (!FDecoder) {
        FDecoder.emplace(Codec, QStringDecoder::Flag::Stateless);
        if (!FDecoder->isValid())
            FDecoder.emplace("Shift_JIS", QStringDecoder::Flag::Stateless);
    }
    // The codec drops a lead byte that ends its input without a word. A NUL after it is
    // never a second byte, so the codec then settles the lead byte as a byte that does
    // not decode, and the NUL is taken off again.
    QByteArray terminated(bytes.data(), static_cast<qsizetype>(bytes.size()));
    terminated.append('\0');
    QString text = FDecoder->decode(terminated);
    if (text.endsWith(QChar(u'\0')))
        text.chop(1);
    if (undecodable != nullptr && FDecoder->hasError()) {
        *undecodable = true;
        FDecoder.reset();
    }
    return text;
}

} // namespace Vantoro::ShiftJis
