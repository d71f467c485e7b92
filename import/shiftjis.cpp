/*
 * Converts between UTF-16 text and Windows-31J bytes, copying ASCII and handing each run of the
 * rest to a Qt converter. Encode and Decode share DecodeRun, Encode to check that each run comes
 * back unchanged. The converters are made at first need and kept for later calls.
 */
#include "import/shiftjis.h"

#include "studylist/cardline.h"

#include <algorithm>

namespace {

constexpr const char *Codec = "Windows-31J";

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
        // Both halves of a surrogate pair are above 0x7F, so no pair is split between runs.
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
        if (DecodeRun(
                std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())),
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
        // A trail byte may be below 0x80: in 83 5C the step of two keeps 5C from being read as a
        // backslash.
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80)
            end += IsShiftJisLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
        // A lead byte at the very end steps one past it.
        end = std::min(end, bytes.size());
        text += DecodeRun(bytes.substr(i, end - i), undecodable);
        i = end;
    }
    return text;
}

QString TShiftJisCodec::DecodeRun(std::string_view bytes, bool &undecodable)
{
    if (!FDecoder)
        FDecoder.emplace(Codec, QStringDecoder::Flag::Stateless);
    QString text =
        FDecoder->decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The flag is set but never cleared, so it gathers faults over all runs; callers start it at
    // false.
    if (FDecoder->hasError()) {
        undecodable = true;
        FDecoder.reset();
    }
    return text;
}
