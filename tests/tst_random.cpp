/*
 * Checks the random draws through a clock that the tests set: a reading of the clock becomes the
 * seed, and draws move the seed on. The tests pin a known sequence, the extreme limits of a draw,
 * and when a repeated reseed takes effect.
 */
#include "drill/random.h"

#include <QTest>

namespace {
// 12:00:00.000 UTC in milliseconds since midnight.
constexpr std::uint32_t Noon = 43200000;
} // namespace

class TestRandom : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function, even a failed one, so that a clock that refers to a local
    // variable is not left for the next test.
    void cleanup() { SetRandomClock({}); }
    void seedAndDraws();
    void belowZero();
    void sameMillisecondKeepsSequence();
    void movingClockReseeds();
};

void TestRandom::seedAndDraws()
{
    SetRandomClock([] { return Noon; });
    ReseedFromClock();
    QCOMPARE(RandomSeed, Noon);
    QList<std::uint32_t> draws;
    for (int i = 0; i < 5; ++i)
        draws << RandomBelow(10);
    QCOMPARE(draws, (QList<std::uint32_t>{3, 4, 7, 2, 4}));
}

void TestRandom::belowZero()
{
    RandomSeed = 12345;
    QCOMPARE(RandomBelow(0), 0u);
    QCOMPARE(RandomBelow(1), 0u);
    const std::uint32_t big = RandomBelow(0xFFFFFFFFu);
    QVERIFY(big < 0xFFFFFFFFu);
}

void TestRandom::sameMillisecondKeepsSequence()
{
    SetRandomClock([] { return Noon; });
    ReseedFromClock();
    RandomBelow(10);
    // The draw has moved the seed off Noon, so a second seeding would show.
    const std::uint32_t running = RandomSeed;
    ReseedFromClock(); // same millisecond: the sequence goes on
    QCOMPARE(RandomSeed, running);
}

void TestRandom::movingClockReseeds()
{
    std::uint32_t now = Noon;
    SetRandomClock([&now] { return now; });
    ReseedFromClock();
    RandomBelow(10);
    now = Noon + 1;
    ReseedFromClock();
    QCOMPARE(RandomSeed, Noon + 1);
    // A fresh clock forgets the value it used last, so the same reading seeds again.
    SetRandomClock([] { return Noon + 1; });
    RandomBelow(10);
    ReseedFromClock();
    QCOMPARE(RandomSeed, Noon + 1);
}

QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
