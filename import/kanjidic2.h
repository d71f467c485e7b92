#pragma once

// KANJIDIC2: the XML form of the kanji dictionary, gzip-compressed as Debian ships it,
// with meanings in English, French, Spanish and Portuguese and the JLPT levels of the
// test before 2010. Read as a stream, one <character> at a time, never as a whole tree.

#include "import/importcard.h"
#include "import/kanjicards.h"
#include "import/outputfile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vantoro::Import {

class TCardSink;

inline constexpr const char *Kanjidic2DefaultPath = "/usr/share/edict/kanjidic2.xml.gz";
inline constexpr const char *Kanjidic2Package = "kanjidic-xml";

// The longest text, tag, comment, CDATA section, processing instruction or DOCTYPE of
// KANJIDIC2, in bytes of its XML. Its longest are its DOCTYPE of some 14 KB and texts of a
// few hundred bytes; the XML reader holds each whole, in UTF-16, before it hands it over,
// so one without a bound could take all memory.
inline constexpr std::size_t Kanjidic2MaxText = 64 * 1024;

// How deep elements nest at most: KANJIDIC2 nests five deep (<kanjidic2>, <character>,
// <reading_meaning>, <rmgroup>, <meaning>).
inline constexpr int Kanjidic2MaxDepth = 16;

struct TKanjidic2Options : TKanjiChoice {
    QString Language = QStringLiteral("en"); // en, fr, es or pt
    // The most bytes of XML gzip data may inflate to: the input limit.
    std::uint64_t MaxInput = DefaultMaxInput;
};

// bytes: the XML, or the XML compressed with gzip. Each <character> gives one entry: its
// literal, the first grade, stroke_count, freq and jlpt of its misc, the ja_on and ja_kun
// readings (on or kun by their script, katakana or hiragana, as KANJIDIC tells them) and
// the meanings of the language (a meaning without m_lang is English) of its
// rmgroups; nanori are name readings and not read. A kanji without a meaning in the
// language, or without any meaning, is left out as AppendKanjiCards says, of the kanji
// the other filters keep; Filters names --lang unless it is en, the default. The cards
// are those of AppendKanjiCards, so for a kanji both files hold this gives the card of
// the kanjidic source. Raises EImportError for data that is not gzip or not well-formed
// XML (with its line and column), for gzip data that inflates to more than MaxInput
// bytes, for XML with a text or markup longer than Kanjidic2MaxText, elements nested
// deeper than Kanjidic2MaxDepth or entity declarations (KANJIDIC2 has none, and each use
// of one could multiply a text), and for XML that is not KANJIDIC2.
TImportResult ConvertKanjidic2(std::string_view bytes, const TKanjidic2Options &options);
// The same with each card handed to sink as it is made, in the list's order, so that no
// card is held.
TImportResult ConvertKanjidic2(std::string_view bytes, const TKanjidic2Options &options,
                               TCardSink &sink);

// The XML of bytes: inflated when they start as gzip does, as they are otherwise. For
// measuring the inflation apart from the parse; EImportError for corrupt gzip data and
// for more than maxInput bytes of XML.
std::string Kanjidic2Xml(std::string_view bytes, std::uint64_t maxInput = DefaultMaxInput);

// The same conversion from XML that is already inflated.
TImportResult ConvertKanjidic2Xml(std::string_view xml, const TKanjidic2Options &options);
TImportResult ConvertKanjidic2Xml(std::string_view xml, const TKanjidic2Options &options,
                                  TCardSink &sink);

} // namespace Vantoro::Import
