#pragma once

// The program's settings file: five values in the section "Configuration" of
// "./Vantoro.ini", read once when the window opens and written in one session when it
// closes.

#include "settings/profile.h"

#include <cstdint>
#include <string>

namespace Vantoro::Settings {

// The file as its write error names it, whatever letter case the file found has.
inline constexpr const char *SettingsFileName = "./Vantoro.ini";
inline constexpr const char *SettingsBaseName = "Vantoro.ini";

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

// The writes of a close, one change of the file: the five values are gathered and the file
// is replaced once, in Save, so a close that is killed or fails leaves all old values or all
// new ones, never some of each. Another program closing in the same folder at the same
// moment waits for this one (at most ProfileLockWait), so the file ends with one program's
// values, never a mix.
class TSettingsWriter {
public:
    TSettingsWriter() noexcept;

    // Takes decimal text, or "1" and "0" for a flag, into the change.
    void WriteSettingInteger(const char *key, std::int64_t value);
    void WriteSettingFlag(const char *key, bool value);

    // Writes the values taken. Raises EVantoroError with the text "./Vantoro.ini に書き込めません"
    // when the file cannot be written; it then holds all its old values. When the reason is
    // another program that held the folder's lock for all of ProfileLockWait, a line on
    // standard error says so, since the error's own text names no reason.
    void Save();

private:
    TProfileWriter FWriter;
};

// Sets the start of the settings file at path back to 1, in one locked session of the
// profile layer with one replacement of the file, every other byte kept; for a card list
// that was replaced, in which the old place means nothing. A missing file stays missing.
// False when the file cannot be written; it is then as it was.
bool ResetSettingStart(const std::string &path) noexcept;

} // namespace Vantoro::Settings
