#include "app/intconv.h"
#include "app/mainwindow.h"
#include "app/profile.h"
#include "app/spinedit.h"
#include "studylist/errors.h"

#include <QCheckBox>
#include <string>

namespace {

const char *const SettingsFile = "./Vantoro.ini";
const char *const Section = "Configuration";

std::int32_t ReadInteger(const char *key, std::int32_t fallback)
{
    std::string text = GetPrivateProfileString(Section, key, SettingsFile);
    // "0x10" is read like "$10", so a value may be written in either hexadecimal form.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return TextToInt(text).value_or(fallback);
}

bool ReadFlag(const char *key, bool fallback)
{
    return ReadInteger(key, fallback ? 1 : 0) != 0;
}

void WriteValue(const char *key, const std::string &value)
{
    if (!WritePrivateProfileString(Section, key, value, SettingsFile))
        throw EVantoroError(std::string(SettingsFile) + " に書き込めません");
}

} // namespace

void TfrmVantoro::LoadSettings()
{
    spnStart->SetValue(ReadInteger("spnStart", 1));
    spnNumStudy->SetValue(ReadInteger("spnNumStudy", 10));
    chkMatchPartial->setChecked(ReadFlag("chkMatchPartial", true));
    chkKeepFull->setChecked(ReadFlag("chkKeepFull", true));
    chkVerifyBox->setChecked(ReadFlag("chkVerifyBox", true));
}

void TfrmVantoro::SaveSettings()
{
    WriteValue("spnStart", std::to_string(spnStart->Value()));
    WriteValue("spnNumStudy", std::to_string(spnNumStudy->Value()));
    WriteValue("chkMatchPartial", chkMatchPartial->isChecked() ? "1" : "0");
    WriteValue("chkKeepFull", chkKeepFull->isChecked() ? "1" : "0");
    WriteValue("chkVerifyBox", chkVerifyBox->isChecked() ? "1" : "0");
}
