#pragma once

// Card lists made up for the benchmarks: lines of about 40 bytes with kanji, a reading in
// kana and an English meaning, a lesson key such as "L12-3=" on some of them. The same
// seed gives the same list, so every run measures the same bytes.

#include <cstddef>
#include <string>

enum class TGenEncoding { Utf8, ShiftJis };

// The bytes of a list of count cards. UTF-8 lists end their lines with LF, Shift-JIS
// lists with CR LF, as the editors that write each kind do. The Shift-JIS list holds
// characters whose second byte is "|" (0x7C), such as 竹 (0x92 0x7C) and ポ (0x83 0x7C).
std::string GenerateCardList(std::size_t count, TGenEncoding encoding);

const char *GenEncodingName(TGenEncoding encoding);
