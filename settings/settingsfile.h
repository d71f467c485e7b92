#pragma once

// The program's settings file: five values in the section "Configuration" of
// "./Vantoro.ini", read once when the window opens and written in one session when it
// closes.

#include "settings/profile.h"

#include <cstdint>
#include <string>

inline constexpr const char *SettingsFileName = "./Vantoro.ini";

// The settings as the window opens with them. The file is read once, here; a file that
// cannot be read, whatever the reason (too large for memory, a read error, not a regular
// file), reads as an empty one: every value is its fallback and nothing is reported, so
// that settings never stand in the way of the card list.
class TSettingsReader {
public:
    TSettingsReader() noexcept;

    // An integer value: "0x" before hexadecimal digits reads like "$", then the integer
    // text conversion; the fallback when the key is missing or its text does not convert.
    std::int32_t ReadSettingInteger(const char *key, std::int32_t fallback) const noexcept;

    // A flag: read as an integer whose fallback is 1 for true and 0 for false; true
    // exactly when that integer is not 0.
    bool ReadSettingFlag(const char *key, bool fallback) const noexcept;

private:
    TProfileBytes FBytes;
};

// The writes of a close, one session of the profile layer: another program closing in the
// same folder at the same moment waits for this one (at most ProfileLockWait), so the file
// ends with one program's values, never a mix.
class TSettingsWriter {
public:
    TSettingsWriter() noexcept;

    // Writes decimal text, or "1" and "0" for a flag. Raises EVantoroError with the text
    // "./Vantoro.ini に書き込めません" when the file cannot be written; it then holds the
    // writes before this one, and every later write of the session fails the same way.
    void WriteSettingInteger(const char *key, std::int64_t value);
    void WriteSettingFlag(const char *key, bool value);

private:
    void WriteValue(const char *key, const std::string &value);

    TProfileWriter FWriter;
};

// Sets the start of the settings file at path back to 1, in one locked session of the
// profile layer with one replacement of the file, every other byte kept; for a card list
// that was replaced, in which the old place means nothing. A missing file stays missing.
// False when the file cannot be written; it is then as it was.
bool ResetSettingStart(const std::string &path) noexcept;
