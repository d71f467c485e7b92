#include "settings/settingsfile.h"

#include "studylist/errors.h"
#include "studylist/intconv.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

const char *const Section = "Configuration";

} // namespace

TSettingsReader::TSettingsReader() noexcept : FBytes(ReadProfileFile(SettingsFileName)) {}

std::int32_t TSettingsReader::ReadSettingInteger(const char *key,
                                                 std::int32_t fallback) const noexcept
{
    try {
        std::string text = ProfileReadValue(FBytes, Section, key);
        // "0x10" is read like "$10", so a value may be written in either hexadecimal form.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            text.replace(0, 2, "$");
        return TextToInt(text).value_or(fallback);
    } catch (...) {
        return fallback;
    }
}

bool TSettingsReader::ReadSettingFlag(const char *key, bool fallback) const noexcept
{
    return ReadSettingInteger(key, fallback ? 1 : 0) != 0;
}

TSettingsWriter::TSettingsWriter() noexcept : FWriter(SettingsFileName) {}

void TSettingsWriter::WriteValue(const char *key, const std::string &value)
{
    if (!FWriter.Write(Section, key, value))
        throw EVantoroError(std::string(SettingsFileName) + " に書き込めません");
}

void TSettingsWriter::WriteSettingInteger(const char *key, std::int64_t value)
{
    WriteValue(key, std::to_string(value));
}

void TSettingsWriter::WriteSettingFlag(const char *key, bool value)
{
    WriteValue(key, value ? "1" : "0");
}

bool ResetSettingStart(const std::string &path) noexcept
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return true;
    TProfileWriter writer(path);
    return writer.Write(Section, "spnStart", "1");
}
