#pragma once

// Small helpers of the tests that drive the importer's library: cards as lists of their
// three texts, bytes as the views the converters take, arguments as the tool gets them,
// and notes as one text.

#include "import/importcard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace Vantoro::TestSupport {

using TCards = QList<QStringList>; // kanji, reading, meaning

inline std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::vector<std::string> Arguments(const QStringList &arguments)
{
    std::vector<std::string> list;
    for (const QString &argument : arguments)
        list.push_back(argument.toStdString());
    return list;
}

// The notes a line each, as "LINE: text".
inline QString Joined(const std::vector<Import::TImportNote> &notes)
{
    QStringList texts;
    for (const Import::TImportNote &note : notes)
        texts << QStringLiteral("%1: %2").arg(note.Line).arg(note.Text);
    return texts.join(u'\n');
}

} // namespace Vantoro::TestSupport
