#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "settings/settingsfile.h"

#include <QCheckBox>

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
    // One session for the five writes: a failed write ends it, and the values after it are
    // not written.
    TSettingsWriter settings;
    settings.WriteSettingInteger("spnStart", spnStart->Value());
    settings.WriteSettingInteger("spnNumStudy", spnNumStudy->Value());
    settings.WriteSettingFlag("chkMatchPartial", chkMatchPartial->isChecked());
    settings.WriteSettingFlag("chkKeepFull", chkKeepFull->isChecked());
    settings.WriteSettingFlag("chkVerifyBox", chkVerifyBox->isChecked());
}
