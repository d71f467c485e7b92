#include "settings/settingsfile.h"

#include "base/errors.h"
#include "base/fileio.h"
#include "base/intconv.h"
#include "base/lettercase.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

using namespace Vantoro::Base;

namespace Vantoro::Settings {

namespace {

const char *const Section = "Configuration";

// The settings of the current folder, also when they came as VANTORO.INI or another
// letter case. Found again at each read and write, as the folder may change meanwhile.
std::string SettingsPath() noexcept
{
    try {
        return PathInAnyLetterCase(".", SettingsBaseName);
    } catch (...) {
        return SettingsFileName;
    }
}

// Removes the new file that a close killed between the link of its new file and the rename
// left beside the settings, found where a close writes: links followed as a write follows
// them. Nothing else would ever remove it.
void RemoveLeftoverOfClose() noexcept
{
    try {
        TFileTarget target;
        if (ResolveTarget(SettingsPath(), TDanglingLink::WriteThrough, target) == TFileStatus::Ok)
            RemoveLeftoverNewFiles(target.Folder.Get(), target.Name);
    } catch (...) {
        // A leftover is no reason to stop the start; the next close removes it.
    }
}

} // namespace

// The drill's start: the settings are read once, and a leftover of a killed close removed.
TSettingsReader::TSettingsReader() noexcept : FBytes(ReadProfileFile(SettingsPath()))
{
    RemoveLeftoverOfClose();
}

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
    // Any non-zero number counts as true, so a stored 2 reads as true.
    return ReadSettingInteger(key, fallback ? 1 : 0) != 0;
}

TSettingsWriter::TSettingsWriter() noexcept : FWriter(SettingsPath()) {}

void TSettingsWriter::WriteSettingInteger(const char *key, std::int64_t value)
{
    // A failure here shows in Save, which reports it once for the whole close.
    FWriter.Write(Section, key, std::to_string(value));
}

void TSettingsWriter::WriteSettingFlag(const char *key, bool value)
{
    FWriter.Write(Section, key, value ? "1" : "0");
}

void TSettingsWriter::Save()
{
    // Commit ends the run even when it succeeds, so a second Save throws.
    if (FWriter.Commit())
        return;
    if (FWriter.LockWasHeld()) {
        // The wait of 2000 ms becomes 2.0, which %g prints as 2.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::duration<double>>(ProfileLockWait).count();
        std::fprintf(stderr,
                     "Vantoro: %s: another program held the lock of its folder for %g s; the "
                     "settings were not saved\n",
                     SettingsFileName, seconds);
        std::fflush(stderr);
    }
    throw EVantoroError(std::string(SettingsFileName) + " に書き込めません");
}

bool ResetSettingStart(const std::string &path) noexcept
{
    struct stat info {};
    // With no file there is nothing to reset, and the writer would create one. lstat does not
    // follow links, so a dangling link still goes to the writer.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return true;
    TProfileWriter writer(path);
    return writer.Write(Section, "spnStart", "1") && writer.Commit();
}

} // namespace Vantoro::Settings
