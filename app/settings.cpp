#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "settings/settingsfile.h"

#include <QCheckBox>

// Settings keys are the names of the controls they belong to.

void TfrmVantoro::LoadSettings()
{
    spnStart->SetValue(ReadSettingInteger("spnStart", 1));
    spnNumStudy->SetValue(ReadSettingInteger("spnNumStudy", 10));
    chkMatchPartial->setChecked(ReadSettingFlag("chkMatchPartial", true));
    chkKeepFull->setChecked(ReadSettingFlag("chkKeepFull", true));
    chkVerifyBox->setChecked(ReadSettingFlag("chkVerifyBox", true));
}

void TfrmVantoro::SaveSettings()
{
    WriteSettingInteger("spnStart", spnStart->Value());
    WriteSettingInteger("spnNumStudy", spnNumStudy->Value());
    WriteSettingFlag("chkMatchPartial", chkMatchPartial->isChecked());
    WriteSettingFlag("chkKeepFull", chkKeepFull->isChecked());
    WriteSettingFlag("chkVerifyBox", chkVerifyBox->isChecked());
}
