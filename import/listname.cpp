#include "import/listname.h"

#include "base/lettercase.h"
#include "import/importcard.h"
#include "import/outputfile.h"
#include "settings/settingsfile.h"

#include <QList>
#include <QString>

#include <sys/stat.h>

#include <cstdlib>

using namespace Vantoro::Settings;

namespace Vantoro::Import {

namespace {

constexpr std::size_t MaxListNameBytes = 255;

QString Quoted(const std::string &name)
{
    return QStringLiteral("list name \"%1\"").arg(QString::fromUtf8(name));
}

bool IsNameCharacter(char32_t c)
{
    if (c == u'-' || c == u'_' || c == u'.')
        return true;
    // Combining marks fall to the default, so a mark that NFC cannot merge into its letter is
    // still refused.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

} // namespace

void CheckListName(const std::string &name)
{
    if (name.empty())
        throw EImportError(QStringLiteral("the list name is empty"));
    // The size counts bytes, not characters: 85 kana of three bytes each fill the 255.
    if (name.size() > MaxListNameBytes)
        throw EImportError(
            Quoted(name) +
            QStringLiteral(": %1 bytes, at most %2").arg(name.size()).arg(MaxListNameBytes));
    const QString text = QString::fromUtf8(name);
    // fromUtf8 puts U+FFFD in place of bad bytes, so they do not survive the way back: 0xFF
    // returns as EF BF BD and differs.
    if (text.toUtf8().toStdString() != name)
        throw EImportError(QStringLiteral("the list name is no valid UTF-8"));
    // This also refuses "." and "..", which the character test below would let through.
    if (name.front() == '.')
        throw EImportError(Quoted(name) + QStringLiteral(" starts with \".\""));
    if (text.normalized(QString::NormalizationForm_C) != text)
        throw EImportError(Quoted(name) +
                           QStringLiteral(" is not in NFC form; type it with composed "
                                          "characters (such as \"が\", not \"か\" and a mark)"));
    // Whole code points are tested, since a kanji outside the BMP would otherwise appear as two
    // surrogates. The message pads the number to four digits, so a space shows as U+0020.
    for (const char32_t c : text.toUcs4())
        if (!IsNameCharacter(c))
            throw EImportError(
                Quoted(name) +
                QStringLiteral(" holds \"%1\" (U+%2); a name has letters, digits, \"-\", "
                               "\"_\" and \".\" only")
                    .arg(QString::fromUcs4(&c, 1), QString::number(static_cast<unsigned>(c), 16)
                                                       .toUpper()
                                                       .rightJustified(4, QLatin1Char('0'))));
}

std::string ListsFolder()
{
    // A relative or empty XDG_DATA_HOME is ignored, as the base directory rules say.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/vantoro/lists";
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        throw EImportError(QStringLiteral("neither XDG_DATA_HOME nor HOME is set"));
    return std::string(home) + "/.local/share/vantoro/lists";
}

std::string ListFolder(const std::string &name)
{
    CheckListName(name);
    return ListsFolder() + "/" + name;
}

std::string ListFilePath(const std::string &name)
{
    return Base::PathInAnyLetterCase(ListFolder(name), "kanjilst.txt");
}

bool WriteNamedList(const std::string &name, std::string_view bytes, bool force, Base::TFd &lock)
{
    const std::string folder = ListFolder(name);
    // Another user's link on the way (in a shared /tmp that holds XDG_DATA_HOME, or a lists
    // folder open to all) would have the list written into a folder of theirs.
    MakeOutputFolders(folder);
    if (!lock)
        lock = LockOutputFolder(folder, true);
    WriteOutputFile(ListFilePath(name), bytes, force);
    // A settings file already there (of the list replaced, or put there for the new one)
    // keeps its other settings; its start meant another list.
    return ResetSettingStart(Base::PathInAnyLetterCase(folder, "Vantoro.ini"));
}

} // namespace Vantoro::Import
