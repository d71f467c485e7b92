#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "settings/settingsfile.h"

#include <QCheckBox>

using namespace Vantoro::Settings;

namespace Vantoro::App {

// Settings keys are the names of the controls they belong to.

void TfrmVantoro::LoadSettings()
{
    const TSettingsReader settings;
    spnStart->SetValue(settings.ReadSettingInteger("spnStart", 1));
    spnNumStudy->SetValue(settings.ReadSettingInteger("spnNumStudy", 10));
    chkMatchPartial->setChecked(settings.ReadSettingFlag("chkMatchPartial", true));
    chkKeepFull->setChecked(settings.ReadSettingFlag("chkKeepFull", true));
    chkVerifyBox->setChecked(settings.ReadSettingFlag("chkVerifyBox", true));
}

void TfrmVantoro::SaveSettings()
{
    // The five values are one change of the file: all of them are written, or on a failure
    // none, and the failure is reported once.
    TSettingsWriter settings;
    settings.WriteSettingInteger("spnStart", spnStart->Value());
    settings.WriteSettingInteger("spnNumStudy", spnNumStudy->Value());
    settings.WriteSettingFlag("chkMatchPartial", chkMatchPartial->isChecked());
    settings.WriteSettingFlag("chkKeepFull", chkKeepFull->isChecked());
    settings.WriteSettingFlag("chkVerifyBox", chkVerifyBox->isChecked());
    settings.Save();
}

} // namespace Vantoro::App
