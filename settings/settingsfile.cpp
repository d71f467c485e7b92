#include "settings/settingsfile.h"

#include "settings/profile.h"
#include "studylist/errors.h"
#include "studylist/intconv.h"

#include <string>

namespace {

const char *const Section = "Configuration";

void WriteValue(const char *key, const std::string &value)
{
    if (!WritePrivateProfileString(Section, key, value, SettingsFileName))
        throw EVantoroError(std::string(SettingsFileName) + " に書き込めません");
}

} // namespace

std::int32_t ReadSettingInteger(const char *key, std::int32_t fallback)
{
    std::string text = GetPrivateProfileString(Section, key, SettingsFileName);
    // "0x10" is read like "$10", so a value may be written in either hexadecimal form.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return TextToInt(text).value_or(fallback);
}

bool ReadSettingFlag(const char *key, bool fallback)
{
    return ReadSettingInteger(key, fallback ? 1 : 0) != 0;
}

void WriteSettingInteger(const char *key, std::int64_t value)
{
    WriteValue(key, std::to_string(value));
}

void WriteSettingFlag(const char *key, bool value)
{
    WriteValue(key, value ? "1" : "0");
}
