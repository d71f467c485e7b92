#pragma once

// The program's settings file: five values in the section "Configuration" of
// "./Vantoro.ini", each read and written by itself through the private-profile layer.

#include <cstdint>

inline constexpr const char *SettingsFileName = "./Vantoro.ini";

// An integer value: "0x" before hexadecimal digits reads like "$", then the integer text
// conversion; the fallback when the key is missing or its text does not convert.
std::int32_t ReadSettingInteger(const char *key, std::int32_t fallback);

// A flag: read as an integer whose fallback is 1 for true and 0 for false; true exactly
// when that integer is not 0.
bool ReadSettingFlag(const char *key, bool fallback);

// Writes decimal text, or "1" and "0" for a flag. Raises EVantoroError with the text
// "./Vantoro.ini に書き込めません" when the file cannot be written; it is then unchanged.
void WriteSettingInteger(const char *key, std::int64_t value);
void WriteSettingFlag(const char *key, bool value);
