#pragma once

// KANJIDIC2: the XML form of the kanji dictionary, gzip-compressed as Debian ships it,
// with meanings in English, French, Spanish and Portuguese and the JLPT levels of the
// test before 2010. Read as a stream, one <character> at a time, never as a whole tree.

#include "import/importcard.h"
#include "import/kanjicards.h"

#include <QString>

#include <string_view>

namespace Vantoro::Import {

inline constexpr const char *Kanjidic2DefaultPath = "/usr/share/edict/kanjidic2.xml.gz";
inline constexpr const char *Kanjidic2Package = "kanjidic-xml";

struct TKanjidic2Options : TKanjiChoice {
    QString Language = QStringLiteral("en"); // en, fr, es or pt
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
// XML (with its line and column), and for XML that is not KANJIDIC2.
TImportResult ConvertKanjidic2(std::string_view bytes, const TKanjidic2Options &options);

// The XML of bytes: inflated when they start as gzip does, as they are otherwise. For
// measuring the inflation apart from the parse; EImportError for corrupt gzip data.
std::string Kanjidic2Xml(std::string_view bytes);

// The same conversion from XML that is already inflated.
TImportResult ConvertKanjidic2Xml(std::string_view xml, const TKanjidic2Options &options);

} // namespace Vantoro::Import
