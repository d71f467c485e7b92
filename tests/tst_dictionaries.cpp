// The filter rules of both dictionaries: KANJIDIC2's meanings of one language, the two
// files giving the same cards under the same options, and the refusal of the JLPT levels
// the dictionaries do not hold; and the limits KANJIDIC2's gzip and XML are held to.

#include "import/commandline.h"
#include "import/importrun.h"
#include "import/kanjicards.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "importsupport.h"

#include <QStringEncoder>
#include <QTest>

#include <optional>
#include <utility>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// One kanji as both files write it; KANJIDIC holds the English meanings only.
struct TKanji {
    // Exactly one character: both builders write it as it stands, and neither escapes XML markup.
    QString Literal;
    // A zero stands for a value the dictionary does not give. The builders then leave the field
    // out, except for Strokes, which both write for every kanji they take.
    int Grade = 0, Strokes = 0, Frequency = 0, Jlpt = 0;
    // Katakana for On and hiragana for Kun, in the dictionaries' own spelling: "." comes before
    // the okurigana and "-" marks where a word is joined on.
    QStringList On, Kun;
    QList<std::pair<QString, QString>> Meanings; // language ("en" unmarked), meaning
    // When false, KanjidicOf skips the kanji and Kanjidic2Of skips it only if asked to hold the
    // same kanji as KANJIDIC.
    bool InKanjidic = true;
};

// 畑 has no on reading; 亜 and 丂 English meanings only; 乄 no meaning at all, and only
// KANJIDIC2 holds it, as only KANJIDIC2 holds kanji without a meaning.
const QList<TKanji> Sample{
    {"一", 1, 1, 2, 4, {"イチ"}, {"ひと-", "ひと.つ"}, {{"en", "one"}, {"fr", "un"}, {"pt", "um"}}},
    {"生",
     1,
     5,
     29,
     4,
     {"セイ", "ショウ", "ジョウ"},
     {"い.きる", "う.まれる", "なま"},
     {{"en", "life"}, {"en", "birth"}, {"fr", "vie"}, {"es", "vida"}}},
    {"畑",
     3,
     9,
     1304,
     2,
     {},
     {"はた", "はたけ"},
     {{"en", "farm"}, {"fr", "champ"}, {"es", "campo"}}},
    {"亜", 8, 7, 1509, 1, {"ア"}, {"つ.ぐ"}, {{"en", "Asia"}}},
    {"丂", 0, 2, 0, 0, {"コウ"}, {}, {{"en", "obstruction of breath"}}},
    {"乄", 0, 2, 0, 0, {}, {"しめ"}, {}, false},
};

// Writes the kanji as a small KANJIDIC2 document. With kanjidicOnly it drops those KANJIDIC lacks,
// so that counts and notes from the two files can be compared.
QByteArray Kanjidic2Of(const QList<TKanji> &kanji, bool kanjidicOnly)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kanjidic2>\n"
                                 "<header><file_version>4</file_version></header>\n");
    for (const TKanji &k : kanji) {
        if (kanjidicOnly && !k.InKanjidic)
            continue;
        xml += QStringLiteral("<character><literal>%1</literal><misc>").arg(k.Literal);
        // An absent element, not a zero in it, is how a kanji without a grade, frequency or level
        // appears, so 丂 gets neither <grade>, <freq> nor <jlpt>.
        if (k.Grade != 0)
            xml += QStringLiteral("<grade>%1</grade>").arg(k.Grade);
        xml += QStringLiteral("<stroke_count>%1</stroke_count>").arg(k.Strokes);
        if (k.Frequency != 0)
            xml += QStringLiteral("<freq>%1</freq>").arg(k.Frequency);
        if (k.Jlpt != 0)
            xml += QStringLiteral("<jlpt>%1</jlpt>").arg(k.Jlpt);
        xml += QStringLiteral("</misc><reading_meaning><rmgroup>");
        for (const QString &on : k.On)
            xml += QStringLiteral("<reading r_type=\"ja_on\">%1</reading>").arg(on);
        for (const QString &kun : k.Kun)
            xml += QStringLiteral("<reading r_type=\"ja_kun\">%1</reading>").arg(kun);
        // English goes without m_lang, so a reader has to take a missing attribute as "en"; the
        // other languages are marked.
        for (const auto &[language, meaning] : k.Meanings)
            xml +=
                language == u"en"
                    ? QStringLiteral("<meaning>%1</meaning>").arg(meaning)
                    : QStringLiteral("<meaning m_lang=\"%1\">%2</meaning>").arg(language, meaning);
        // The name reading なの is in every entry and in no expected card, so a reader that took
        // <nanori> for an ordinary reading would fail the comparisons.
        xml += QStringLiteral("</rmgroup><nanori>なの</nanori></reading_meaning></character>\n");
    }
    return (xml + QStringLiteral("</kanjidic2>\n")).toUtf8();
}

// Writes the same kanji as KANJIDIC lines, in EUC-JP: the kanji, its codes, the lettered fields,
// the readings, then the meanings in braces.
QByteArray KanjidicOf(const QList<TKanji> &kanji)
{
    QString text = QStringLiteral("# KANJIDIC\n");
    for (const TKanji &k : kanji) {
        if (!k.InKanjidic)
            continue;
        text += k.Literal + QStringLiteral(" 0000 U0000");
        if (k.Grade != 0)
            text += QStringLiteral(" G%1").arg(k.Grade);
        text += QStringLiteral(" S%1").arg(k.Strokes);
        if (k.Frequency != 0)
            text += QStringLiteral(" F%1").arg(k.Frequency);
        if (k.Jlpt != 0)
            text += QStringLiteral(" J%1").arg(k.Jlpt);
        // Nothing here marks a reading as on or kun, unlike r_type in the XML: only katakana or
        // hiragana tells them apart.
        for (const QString &reading : k.On + k.Kun)
            text += u' ' + reading;
        // What follows T1 is a name reading, the counterpart of <nanori>, and must not reach a
        // card either.
        text += QStringLiteral(" T1 なの");
        // Other languages are passed over, so 一 keeps {one} and loses "un" and "um". The two files
        // can therefore agree only on English cards.
        for (const auto &[language, meaning] : k.Meanings) {
            if (language == u"en")
                text += QStringLiteral(" {%1}").arg(meaning);
        }
        text += u'\n';
    }
    // EUC-JP is not among the encodings QStringEncoder has built in: Qt needs ICU or a like
    // converter library for it, and without one the encoder is not valid.
    return QStringEncoder("EUC-JP").encode(text);
}

// Turns a test column into an --only-kanji list. A null text gives no list, hence no filter; an
// empty text that is not null gives a list with nothing in it. Going through UCS-4 keeps a kanji
// beyond U+FFFF as one element instead of two surrogates.
std::optional<std::vector<char32_t>> KanjiOf(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    std::vector<char32_t> kanji;
    for (const uint c : text.toUcs4())
        kanji.push_back(c);
    return kanji;
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs its partner once for each row added
// there. The columns are fetched by name and type, so both slots must change together.
class TestDictionaries : public QObject {
    Q_OBJECT

private slots:
    void kanjidic2Meanings_data();
    void kanjidic2Meanings();
    void bothDictionariesAgree_data();
    void bothDictionariesAgree();
    void jlptNewLevels_data();
    void jlptNewLevels();
    void kanjidic2Limits_data();
    void kanjidic2Limits();
};

void TestDictionaries::kanjidic2Meanings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("onlyKanji"); // null: no --only-kanji
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("notes");
    // Kanji taken out for whatever reason: by a filter such as --grade, for want of a meaning, or
    // for want of a reading.
    QTest::addColumn<std::int64_t>("filtered");
    QTest::addColumn<QString>("filters");

    // The readings as a card shows them: on before kun, the "-" dropped and the okurigana in
    // brackets, so "ひと-" and "ひと.つ" become ひと and ひと(つ).
    const QString one = "イチ・ひと・ひと(つ)",
                  life = "セイ・ショウ・ジョウ・い(きる)・う(まれる)・なま";
    // Must be a null QString. A plain "" would arrive as an empty text that is not null, which
    // KanjiOf makes an empty list.
    const QString none;
    QTest::newRow("english_leaves_out_kanji_without_any_meaning")
        << QStringList() << none
        << TCards{{"一", one, "one"},
                  {"生", life, "life; birth"},
                  {"畑", "はた・はたけ", "farm"},
                  {"亜", "ア・つ(ぐ)", "Asia"},
                  {"丂", "コウ", "obstruction of breath"}}
        << "0: 1 kanji without a meaning in \"en\" left out" << std::int64_t(1) << "";
    // 亜, 丂 and 乄 have no French meaning: an English one does not stand in for it.
    QTest::newRow("french_leaves_out_kanji_without_a_french_one")
        << QStringList{"--lang", "fr"} << none
        << TCards{{"一", one, "un"}, {"生", life, "vie"}, {"畑", "はた・はたけ", "champ"}}
        << "0: 3 kanji without a meaning in \"fr\" left out" << std::int64_t(3) << "--lang fr";
    // Grade 1 keeps 一 and 生 and drops four kanji. Of the two kept only 生 lacks a Portuguese
    // meaning, so the note says 1 while the filtered count is 4 + 1 = 5.
    QTest::newRow("count_covers_only_the_kanji_the_filters_kept")
        << QStringList{"--grade", "1", "--lang", "pt"} << none << TCards{{"一", one, "um"}}
        << "0: 1 kanji without a meaning in \"pt\" left out" << std::int64_t(5)
        << "--grade 1 --lang pt";
    QTest::newRow("no_note_when_the_kept_kanji_all_have_one")
        << QStringList{"--grade", "1", "--lang", "fr"} << none
        << TCards{{"一", one, "un"}, {"生", life, "vie"}} << "" << std::int64_t(4)
        << "--grade 1 --lang fr";
    // The list drops 生, 畑 and 丂, and the language drops 亜 and 乄, which makes 5. 山 is not in the
    // dictionary, so it is named in a note but not counted. With a list the notes name the kanji
    // instead of giving a number.
    QTest::newRow("only_kanji_names_the_kanji_without_one")
        << QStringList{"--lang", "fr"} << QStringLiteral("亜一乄山") << TCards{{"一", one, "un"}}
        << "0: not in the dictionary, so not in the list: 山\n"
           "0: without a meaning in \"fr\", so not in the list: 亜 乄"
        << std::int64_t(5) << "--only-kanji --lang fr";
    // 一, 亜, 丂 and 乄 lack a Spanish meaning, and 畑 has one but no on reading. 乄 lacks both and
    // counts only under the meaning, so the notes add up to the 5 filtered. The filter text has an
    // order of its own, not that of the arguments.
    QTest::newRow("each_kanji_counted_for_one_reason")
        << QStringList{"--lang", "es", "--readings", "on"} << none
        << TCards{{"生", "セイ・ショウ・ジョウ", "vida"}}
        << "0: 4 kanji without a meaning in \"es\" left out\n"
           "0: 1 kanji without an on reading left out"
        << std::int64_t(5) << "--readings on --lang es";
}

void TestDictionaries::kanjidic2Meanings()
{
    QFETCH(QStringList, options);
    QFETCH(QString, onlyKanji);
    QFETCH(TCards, cards);
    QFETCH(QString, notes);
    QFETCH(std::int64_t, filtered);
    QFETCH(QString, filters);

    // The options go through the real command line, so their parsing is tested too. The kanji list
    // is then set directly on the parsed options, replacing whatever parsing left there.
    TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic2"} + options));
    request.OptionsAs<TKanjidic2Options>().OnlyKanji = KanjiOf(onlyKanji);
    const TImportResult result =
        ConvertKanjidic2(View(Kanjidic2Of(Sample, false)), request.OptionsAs<TKanjidic2Options>());
    QCOMPARE(Cards(result), cards);
    QCOMPARE(Joined(result.Notes), notes);
    QCOMPARE(result.Filtered, filtered);
    QCOMPARE(result.Filters, filters);
    // Kanji that filters take out count as filtered, not as cards left out.
    QCOMPARE(result.LeftOut, 0);
}

// The cards column is only a number, checked on the KANJIDIC side. The second dictionary is
// compared with the first, so these rows show that the two agree, not what the cards say.
void TestDictionaries::bothDictionariesAgree_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("onlyKanji");
    QTest::addColumn<std::int64_t>("cards");

    QTest::newRow("every_kanji") << QStringList() << QString() << std::int64_t(5);
    // 生 has three on readings, so a cap that simply cut after three would leave it no kun reading.
    QTest::newRow("cap_keeps_first_kun")
        << QStringList{"--max-readings", "3"} << QString() << std::int64_t(5);
    // 丂 has no kun reading, which leaves four of the five.
    QTest::newRow("kun_capped") << QStringList{"--readings", "kun", "--max-readings", "1"}
                                << QString() << std::int64_t(4);
    // Level 0 picks the kanji without a level. 一, 生, 畑 and 丂 pass, 亜 at level 1 does not, and 畑
    // then falls out for want of an on reading: 3.
    QTest::newRow("on_only") << QStringList{"--readings", "on", "--jlpt", "4,2,0"} << QString()
                             << std::int64_t(3);
    // 山 is in neither file and 畑 has no on reading, so only 生 is left.
    QTest::newRow("only_kanji_on")
        << QStringList{"--readings", "on"} << QStringLiteral("畑山生") << std::int64_t(1);
    // Filters that match nothing give an empty result, not an error.
    QTest::newRow("nothing_left") << QStringList{"--grade", "1", "--strokes", "20"} << QString()
                                  << std::int64_t(0);
}

void TestDictionaries::bothDictionariesAgree()
{
    QFETCH(QStringList, options);
    QFETCH(QString, onlyKanji);
    QFETCH(std::int64_t, cards);

    TImportRequest one = ParseCommandLine(Arguments(QStringList{"kanjidic"} + options));
    TImportRequest two = ParseCommandLine(Arguments(QStringList{"kanjidic2"} + options));
    one.OptionsAs<TKanjidicOptions>().OnlyKanji = two.OptionsAs<TKanjidic2Options>().OnlyKanji =
        KanjiOf(onlyKanji);
    const TImportResult first =
        ConvertKanjidic(View(KanjidicOf(Sample)), one.OptionsAs<TKanjidicOptions>());
    // The document is built without 乄. With it, the KANJIDIC2 side would have one more filtered
    // kanji and often a note that KANJIDIC cannot give.
    const TImportResult second =
        ConvertKanjidic2(View(Kanjidic2Of(Sample, true)), two.OptionsAs<TKanjidic2Options>());
    // A fixed number keeps two equally wrong results, such as two empty lists, from passing as
    // agreement.
    QCOMPARE(std::int64_t(first.Cards.size()), cards);
    QCOMPARE(Cards(second), Cards(first));
    QCOMPARE(Joined(second.Notes), Joined(first.Notes));
    QCOMPARE(second.Filtered, first.Filtered);
    QCOMPARE(second.Filters, first.Filters);
}

void TestDictionaries::jlptNewLevels_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("closest"); // empty: the value is no new level
    QTest::addColumn<QString>("instead");

    QTest::newRow("n5") << "N5"
                        << "N5 is about level 4"
                        << "--jlpt 4";
    QTest::newRow("n4_lower_case") << "n4"
                                   << "N4 is about level 3"
                                   << "--jlpt 3";
    // A level between two old ones suggests both, in ascending order.
    QTest::newRow("n3_between_two") << "N3"
                                    << "N3 lies between levels 3 and 2"
                                    << "--jlpt 2,3";
    QTest::newRow("n2") << "N2"
                        << "N2 is about level 2"
                        << "--jlpt 2";
    QTest::newRow("n1") << "N1"
                        << "N1 is about level 1"
                        << "--jlpt 1";
    // The old level 1 is kept in the suggestion but not explained. N3 gives 2 and 3, N2 gives 2
    // again, and the list comes out sorted without the repeat: 1,2,3.
    QTest::newRow("list_of_both_kinds") << "1,N3,N2"
                                        << "N3 lies between levels 3 and 2; N2 is about level 2"
                                        << "--jlpt 1,2,3";
    QTest::newRow("old_levels") << "2,3,0"
                                << ""
                                << "";
    QTest::newRow("no_level_n6") << "N6"
                                 << ""
                                 << "";
    // One item that is no level at all withholds the hint, although N4 alone would get one.
    QTest::newRow("with_a_word") << "N4,x"
                                 << ""
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestDictionaries::jlptNewLevels()
{
    QFETCH(QString, value);
    QFETCH(QString, closest);
    QFETCH(QString, instead);

    const QString hint = JlptNewLevelHint(value.toStdString());
    if (closest.isEmpty()) {
        QCOMPARE(hint, QString());
        return;
    }
    // The value is quoted as it was typed, so "n4" stays in lower case here while the explanation
    // at the end says N4. Start and end are checked apart, leaving the wording between them free.
    QVERIFY2(hint.startsWith(QStringLiteral("--jlpt: \"%1\" names levels of the test since "
                                            "2010, which the dictionaries do not hold; they "
                                            "hold the four levels before it")
                                 .arg(value)),
             qPrintable(hint));
    QVERIFY2(hint.endsWith(QStringLiteral(": %1 (%2)").arg(closest, instead)), qPrintable(hint));
}

void TestDictionaries::kanjidic2Limits_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray sample = Kanjidic2Of(Sample, false);
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kanjidic2>\n";
    const QByteArray tail = "<character><literal>一</literal><reading_meaning><rmgroup>"
                            "<meaning>one</meaning></rmgroup></reading_meaning></character>\n"
                            "</kanjidic2>\n";
    const auto withIn = [&](const QByteArray &inner) -> QByteArray { return head + inner + tail; };
    const qsizetype bound = static_cast<qsizetype>(Kanjidic2MaxText);
    const QString longer = QStringLiteral("is longer than 64 KiB, longer than any of KANJIDIC2");
    // KANJIDIC2's DOCTYPE: quotes and brackets in its comments are no markup.
    QByteArray doctype = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE kanjidic2 [\n<!-- Halpern's \"New Japanese-English\" "
                         "[NJECD] > -->\n<!ELEMENT kanjidic2 (header,character*)>\n"
                         "<!ATTLIST meaning m_lang CDATA \"en\">\n]>\n<kanjidic2>\n";

    // The inflated XML is held to the input limit, as a file read as it is would be.
    QTest::newRow("gzip_inflating_to_the_limit")
        << sample << true << QStringList{"--max-input", QString::number(sample.size())} << 0
        << "5 cards written";
    // One byte less than the XML needs, while the compressed file itself may be far smaller: the
    // limit applies to what comes out of the gzip data.
    QTest::newRow("gzip_inflating_one_byte_past_the_limit")
        << sample << true << QStringList{"--max-input", QString::number(sample.size() - 1)} << 2
        << QStringLiteral("the gzip data inflates to more than %1 bytes, the input limit; "
                          "--max-input SIZE sets another")
               .arg(sample.size() - 1);
    // No --max-input is given, so it is the bound on a single text that stops this one. The
    // message names the line where the text starts, not where it grew too long.
    QTest::newRow("gzip_bomb_under_the_default_limit")
        << withIn(QByteArray(2 * bound, '\n')) << true << QStringList() << 2
        << "line 2: the text in <kanjidic2> " + longer;

    // No text or markup the XML reader would hold whole passes the bound.
    // The text after <kanjidic2> is its line end and the spaces.
    QTest::newRow("whitespace_of_the_bound")
        << withIn(QByteArray(bound - 1, ' ')) << true << QStringList() << 0 << "1 card written";
    // The line end and the spaces make bound + 1 bytes, one more than the row before, which still
    // passes.
    QTest::newRow("whitespace_one_byte_past_the_bound")
        << withIn(QByteArray(bound, ' ')) << true << QStringList() << 2
        << "line 2: the text in <kanjidic2> " + longer;
    QTest::newRow("plain_xml_past_the_bound")
        << withIn(QByteArray(bound, ' ')) << false << QStringList() << 2
        << "line 2: the text in <kanjidic2> " + longer;
    // No line end adds to this text, so it takes bound + 1 letters to pass the bound. The
    // <character> is left open; the bound is reported before that matters.
    QTest::newRow("literal_past_the_bound")
        << withIn("<character><literal>" + QByteArray(bound + 1, 'x') + "</literal>") << true
        << QStringList() << 2 << "line 3: the text in <literal> " + longer;
    // A ">" in a quoted value does not end the tag.
    QTest::newRow("attribute_past_the_bound")
        << withIn("<meaning m_lang=\"" + QByteArray(bound, '>') + "\"/>") << true << QStringList()
        << 2 << "line 3: the tag <meaning> " + longer;
    // The run of ">" does not end the comment, only "-->" does, and with its delimiters the
    // comment is longer than the bound.
    QTest::newRow("comment_past_the_bound")
        << withIn("<character><!--" + QByteArray(bound, '>') + "--></character>") << true
        << QStringList() << 2 << "line 3: a comment in <character> " + longer;
    // A processing instruction ends at its "?>", whatever quotes or brackets it holds.
    QTest::newRow("instruction_with_a_quote_and_a_bracket")
        << withIn("<?note don't [?>" + QByteArray(bound - 1, ' ')) << true << QStringList() << 0
        << "1 card written";
    QTest::newRow("doctype_of_kanjidic2")
        << doctype + tail << true << QStringList() << 0 << "1 card written";
    // replace() changes doctype itself, so a row that needs the DOCTYPE as it was has to come
    // before this one. The long run of ">" lands inside the DOCTYPE's comment, where it ends
    // nothing.
    QTest::newRow("doctype_past_the_bound")
        << doctype.replace("Halpern's", QByteArray(bound, '>')) + tail << true << QStringList() << 2
        << "line 2: the DOCTYPE " + longer;
    // An entity of a few bytes, used many times, would make a text of any length.
    QTest::newRow("entity_declared")
        << QByteArray("<!DOCTYPE kanjidic2 [<!ENTITY a \"aaaa\">]>\n<kanjidic2>&a;</kanjidic2>\n")
        << true << QStringList() << 2 << "the DOCTYPE declares entities, which KANJIDIC2 does not";
    // <kanjidic2> counts as the first level, so the last of these <a> elements is one deeper than
    // allowed.
    QTest::newRow("nested_too_deep")
        << withIn(QByteArray("<a>").repeated(Kanjidic2MaxDepth) +
                  QByteArray("</a>").repeated(Kanjidic2MaxDepth))
        << true << QStringList() << 2
        << QStringLiteral("line 3: <a> is nested more than %1 elements deep, deeper than "
                          "KANJIDIC2 goes")
               .arg(Kanjidic2MaxDepth);
}

void TestDictionaries::kanjidic2Limits()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, gzip);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, message);

    TScratchFolder folder;
    // The name ends in .gz even when the content is plain XML, so the importer has to tell gzip by
    // the content.
    folder.Write("kanjidic2.xml.gz", gzip ? Gzip(xml) : xml);
    const TRun run =
        RunInProcess(QStringList{"kanjidic2", folder.FilePath("kanjidic2.xml.gz")} + options);
    // The message is checked before the status so that a failure prints what the importer wrote.
    // The count of cards written goes to standard error as well, so rows that succeed are checked
    // the same way.
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(run.Status, status);
}

QTEST_GUILESS_MAIN(TestDictionaries)
#include "tst_dictionaries.moc"
