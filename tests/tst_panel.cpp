// How a big panel sets a caption wider than itself, how much room a check box's caption
// has before it is narrowed, how wide a tooltip wraps, and where a window that would reach
// past the screen goes.

#include "app/application.h"
#include "app/display.h"
#include "app/panel.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

using namespace Vantoro::App;

class TestPanel : public QObject {
    Q_OBJECT

private slots:
    void fitCaption_data();
    void fitCaption();
    void checkBoxCaption_data();
    void checkBoxCaption();
    void tipWidth();
    void placeInside_data();
    void placeInside();
};

void TestPanel::fitCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("kind"); // as_is, fitted (whole, smaller or narrower), cut

    // The pronunciation panel's room and the reading of 出 in KANJIDIC.
    const int room = 137 - 2;
    const QString reading = QStringLiteral("シュツ・スイ・で(る)・で・だ(す)・い(で)");
    QTest::newRow("short_reading") << QStringLiteral("で(る)") << room << "as_is";
    QTest::newRow("greeting") << QStringLiteral("はずかしくない！") << room << "as_is";
    QTest::newRow("a_little_too_wide") << reading.left(15) << room << "fitted";
    QTest::newRow("long_reading") << reading << room << "cut";
    QTest::newRow("long_reading_wide_panel") << reading << 3 * room << "as_is";
    QTest::newRow("latin_meaning")
        << QStringLiteral("go out; leave; exit; put out; emerge; appear") << room << "cut";
    QTest::newRow("one_wide_word") << QStringLiteral("incomprehensibilities") << room << "fitted";
    // A room of 0 gives the caption back whole and in its own font, although no text could fit in
    // it.
    QTest::newRow("no_room") << reading << 0 << "as_is";
}

void TestPanel::fitCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, room);
    QFETCH(QString, kind);

    QFont font;
    font.setFamilies(GothicFamilies());
    font.setPixelSize(16);
    font.setBold(true);
    const TFittedCaption fitted = FitCaption(caption, font, room);

    if (kind == u"as_is") {
        QCOMPARE(fitted.Text, caption);
        // An untouched caption keeps an equal font too, so not even a stretch may have been set on
        // it.
        QCOMPARE(fitted.Font, font);
        return;
    }
    // Never cut at the start: the text shown is the caption's beginning.
    QString shown = fitted.Text;
    // The ellipsis marks a cut caption. It is taken off just for the comparison with the caption's
    // beginning; the width check still measures the text with it.
    const bool cut = shown.endsWith(u'…');
    QCOMPARE(cut, kind == u"cut");
    if (cut)
        shown.chop(1);
    QVERIFY2(!shown.isEmpty() && caption.startsWith(shown), qPrintable(fitted.Text));
    QVERIFY2(QFontMetrics(fitted.Font).horizontalAdvance(fitted.Text) <= room,
             qPrintable(fitted.Text));
    // Neither narrowed nor shrunk past 60 % of the panel's font.
    QCOMPARE(fitted.Font.family(), font.family());
    // AnyStretch is 0 and means that no stretch was set, so it is let through before the
    // comparison with the lower limit.
    QVERIFY(fitted.Font.stretch() == QFont::AnyStretch || fitted.Font.stretch() >= MinCaptionScale);
    // Both sides are multiplied to stay in whole numbers: at 60 % of 16 pixels the bound is 960,
    // so 10 pixels (1000) pass and 9 (900) do not.
    QVERIFY(fitted.Font.pixelSize() * 100 >= font.pixelSize() * MinCaptionScale);
    // Holds for cut captions too: text is dropped only once the font has been made narrower or
    // smaller.
    QVERIFY(fitted.Font != font);
}

void TestPanel::checkBoxCaption_data()
{
    // Pixels to spare at the box's right edge and before the control beside it, past the
    // air the caption keeps from it; -1: a pixel short.
    QTest::addColumn<int>("boxSpare");
    QTest::addColumn<int>("neighbourSpare");
    QTest::addColumn<bool>("narrowed");

    QTest::newRow("fits_the_box_exactly") << 0 << 100 << false;
    QTest::newRow("a_pixel_past_the_box") << -1 << 100 << true;
    QTest::newRow("fits_before_the_neighbour_exactly") << 100 << 0 << false;
    QTest::newRow("a_pixel_too_near_the_neighbour") << 100 << -1 << true;
}

void TestPanel::checkBoxCaption()
{
    QFETCH(int, boxSpare);
    QFETCH(int, neighbourSpare);
    QFETCH(bool, narrowed);

    QWidget window;
    auto *box = new QCheckBox(QStringLiteral("&Keep the full list"), &window);
    box->setGeometry(12, 40, 400, 20);
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The caption keeps two pixels more from its neighbour than from its own box.
    const int air = text.left() - mark.right() + 2;
    const int end = text.left() + QFontMetrics(box->font()).horizontalAdvance("Keep the full list");
    box->resize(end + boxSpare, 20);
    const QFont before = box->font();

    NarrowToFit(box, box->text(), CheckBoxCaptionRoom(box, box->x() + end + air + neighbourSpare));
    QCOMPARE(box->font() != before, narrowed);
}

void TestPanel::tipWidth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    QCOMPARE(TipWidth(screen), screen->availableGeometry().width() / 2);
    QCOMPARE(TipWidth(nullptr), 480);
}

void TestPanel::placeInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");

    const QRect screen(0, 0, 1366, 768);
    QTest::newRow("fits") << QRect(103, 81, 494, 330) << screen << QPoint(103, 81);
    QTest::newRow("fits_exactly") << QRect(366, 268, 1000, 500) << screen << QPoint(366, 268);
    // The bottom edge is 202 + 650 = 852, which is 84 past 768, so the top moves up to 118.
    QTest::newRow("past_bottom_at_scale_2")
        << QRect(208, 202, 988, 650) << screen << QPoint(208, 118);
    QTest::newRow("past_right") << QRect(1000, 81, 494, 330) << screen << QPoint(872, 81);
    QTest::newRow("past_both") << QRect(1000, 600, 494, 330) << screen << QPoint(872, 438);
    // Moving up by the whole excess of 232 would put the top at -132; it stops at the area's top
    // instead.
    QTest::newRow("taller_than_the_area") << QRect(100, 100, 494, 900) << screen << QPoint(100, 0);
    QTest::newRow("panel_at_the_top")
        << QRect(208, 202, 988, 650) << QRect(0, 32, 1366, 736) << QPoint(208, 118);
    QTest::newRow("second_screen")
        << QRect(1500, 500, 494, 330) << QRect(1366, 0, 1024, 768) << QPoint(1500, 438);
    // Reaching past the left edge is not corrected: x stays -20 and is not pulled to 0.
    QTest::newRow("left_of_the_area_stays")
        << QRect(-20, 81, 494, 330) << screen << QPoint(-20, 81);
}

void TestPanel::placeInside()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(PlaceInside(frame, available), place);
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
