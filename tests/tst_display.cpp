#include "app/display.h"

#include <QTest>

class TestDisplay : public QObject {
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
};

void TestDisplay::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shiftJis");
    QTest::addColumn<QString>("shown");
    QTest::newRow("utf8") << QByteArray("竹") << false << QString("竹");
    QTest::newRow("shiftjis") << QByteArray("\x92\x7C\x83\x7C") << true << QString("竹ポ");
    QTest::newRow("lf_visible") << QByteArray("a\nb") << false << QString("a\u240Ab");
    QTest::newRow("tab_visible") << QByteArray("a\tb") << false << QString("a\u2409b");
    QTest::newRow("bad_shiftjis_byte") << QByteArray("\x80") << true << QString("\uFFFD");
    QTest::newRow("exactly_256") << QByteArray(256, 'x') << false << QString(256, 'x');
    QTest::newRow("cut_after_256")
        << QByteArray(100000, 'x') << false << QString(256, 'x') + "\u2026";
    QTest::newRow("cut_counts_characters")
        << QByteArray("竹").repeated(300) << false << QString("竹").repeated(256) + "\u2026";
}

void TestDisplay::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shiftJis);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText(std::string_view(bytes.data(), bytes.size()),
                         shiftJis ? TListEncoding::ShiftJis : TListEncoding::Utf8),
             shown);
}

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
