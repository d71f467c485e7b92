#include "import/kvtml.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct TTranslation {
    QString Text, Pronunciation;
};

struct TEntry {
    std::int64_t Line = 0;
    std::map<int, TTranslation> Translations;
};

struct TIdentifier {
    int Id = 0;
    QString Name;
};

int IdOf(const QXmlStreamReader &reader)
{
    bool ok = false;
    const int id = reader.attributes().value(QLatin1String("id")).toInt(&ok);
    return ok ? id : -1;
}

void ReadIdentifiers(QXmlStreamReader &reader, std::vector<TIdentifier> &identifiers)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"identifier") {
            reader.skipCurrentElement();
            continue;
        }
        TIdentifier identifier{IdOf(reader), {}};
        while (reader.readNextStartElement()) {
            if (reader.name() == u"name")
                identifier.Name = reader.readElementText().trimmed();
            else
                reader.skipCurrentElement();
        }
        if (identifier.Id >= 0)
            identifiers.push_back(identifier);
    }
}

void ReadEntries(QXmlStreamReader &reader, std::vector<TEntry> &entries)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"entry") {
            reader.skipCurrentElement();
            continue;
        }
        TEntry entry;
        entry.Line = reader.lineNumber();
        while (reader.readNextStartElement()) {
            if (reader.name() != u"translation") {
                reader.skipCurrentElement();
                continue;
            }
            TTranslation translation;
            const int id = IdOf(reader);
            while (reader.readNextStartElement()) {
                if (reader.name() == u"text")
                    translation.Text =
                        reader.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (reader.name() == u"pronunciation")
                    translation.Pronunciation =
                        reader.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    reader.skipCurrentElement();
            }
            if (id >= 0)
                entry.Translations.emplace(id, std::move(translation));
        }
        entries.push_back(std::move(entry));
    }
}

QString IdList(const std::vector<TIdentifier> &identifiers)
{
    QStringList ids;
    for (const TIdentifier &identifier : identifiers)
        ids << QString::number(identifier.Id);
    return ids.join(QStringLiteral(", "));
}

QString Described(const TIdentifier &identifier)
{
    return identifier.Name.isEmpty()
               ? QStringLiteral("translation %1").arg(identifier.Id)
               : QStringLiteral("\"%1\" (%2)").arg(identifier.Name).arg(identifier.Id);
}

} // namespace

TImportResult ConvertKvtml(std::string_view bytes, const TKvtmlOptions &options)
{
    QXmlStreamReader reader(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::vector<TIdentifier> identifiers;
    std::vector<TEntry> entries;
    if (reader.readNextStartElement()) {
        if (reader.name() != u"kvtml")
            throw EImportError(QStringLiteral("not a KVTML file: its first element is <%1>, "
                                              "not <kvtml>")
                                   .arg(reader.name()));
        const QStringView version = reader.attributes().value(QLatin1String("version"));
        if (!version.startsWith(u"2."))
            throw EImportError(
                version.isEmpty() || version.startsWith(u"1")
                    ? QStringLiteral("a KVTML 1 file; only KVTML 2.0 is read (a KDE vocabulary "
                                     "trainer saves it again as KVTML 2.0)")
                    : QStringLiteral("KVTML version %1; only KVTML 2.0 is read").arg(version));
        while (reader.readNextStartElement()) {
            if (reader.name() == u"identifiers")
                ReadIdentifiers(reader, identifiers);
            else if (reader.name() == u"entries")
                ReadEntries(reader, entries);
            else
                reader.skipCurrentElement();
        }
    }
    if (!reader.hasError())
        reader.readNext();
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError())
        throw EImportError(QStringLiteral("line %1, column %2: not well-formed XML: %3")
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                               .arg(reader.errorString()));
    if (identifiers.empty())
        throw EImportError(QStringLiteral("no translations: the file has no <identifier>"));

    TImportResult result;
    // Each card field is a translation's text or its pronunciation; -1: empty.
    struct TSource {
        int Id = -1;
        bool Pronunciation = false;
    };
    std::array<TSource, 3> sources;
    if (options.Columns) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int id = (*options.Columns)[k];
            if (id >= 0 && std::none_of(identifiers.begin(), identifiers.end(),
                                        [id](const TIdentifier &i) { return i.Id == id; }))
                throw EImportError(QStringLiteral("no translation with the identifier %1 (the "
                                                  "file has %2)")
                                       .arg(id)
                                       .arg(IdList(identifiers)));
            sources[k] = {id, false};
        }
    } else if (identifiers.size() <= 2) {
        const TIdentifier &first = identifiers[0];
        sources = {TSource{first.Id, false}, TSource{first.Id, true},
                   TSource{identifiers.size() == 2 ? identifiers[1].Id : -1, false}};
        result.Notes.push_back(
            {0, identifiers.size() == 2
                    ? QStringLiteral("two translations: the kanji from %1, the reading from its "
                                     "pronunciation, the meaning from %2 (--columns chooses)")
                          .arg(Described(first), Described(identifiers[1]))
                    : QStringLiteral("one translation: the kanji from %1, the reading from its "
                                     "pronunciation, no meaning")
                          .arg(Described(first))});
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            const int id = static_cast<int>(k);
            if (std::none_of(identifiers.begin(), identifiers.end(),
                             [id](const TIdentifier &i) { return i.Id == id; }))
                throw EImportError(QStringLiteral("no translation with the identifier %1 (the "
                                                  "file has %2); --columns chooses")
                                       .arg(id)
                                       .arg(IdList(identifiers)));
            sources[k] = {id, false};
        }
    }

    result.Cards.reserve(entries.size());
    for (const TEntry &entry : entries) {
        TImportCard card;
        card.Line = entry.Line;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto found = entry.Translations.find(sources[k].Id);
            if (sources[k].Id < 0 || found == entry.Translations.end())
                continue;
            card.Field[k] =
                (sources[k].Pronunciation ? found->second.Pronunciation : found->second.Text)
                    .trimmed();
        }
        result.Cards.push_back(std::move(card));
    }
    return result;
}
