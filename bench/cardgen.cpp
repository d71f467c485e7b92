/*
 * Builds a list of kanji cards, one per line, from a seeded generator, so that the same count and
 * encoding give the same bytes on each run. GenerateCardList has AppendCard write every card in
 * UTF-8 and, for Shift-JIS, converts the finished text in one step. One TRandom runs through the
 * whole list, so adding, removing or reordering a draw changes the cards after it. The two
 * encodings draw different numbers of meanings and therefore hold different cards.
 */
#include "cardgen.h"

#include <fcntl.h>
#include <ftw.h>
#include <iconv.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

// Kanji that every Shift-JIS (CP932) list can hold; 竹 is 0x92 0x7C there.
constexpr std::array<std::string_view, 60> Kanji{
    "一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "百", "千", "万", "円", "上",
    "下", "左", "右", "中", "大", "小", "月", "日", "火", "水", "木", "金", "土", "山", "川",
    "田", "人", "口", "目", "耳", "手", "足", "力", "男", "女", "子", "学", "生", "先", "年",
    "時", "分", "竹", "竹", "林", "花", "草", "雨", "天", "気", "空", "海", "駅", "道", "店",
};

// Readings from the character (katakana); ポ is 0x83 0x7C in Shift-JIS.
constexpr std::array<std::string_view, 40> OnReadings{
    "イチ", "ニ",   "サン",   "ゴ",     "ロク", "ハチ",   "キュウ", "ジュウ", "ヒャク", "セン",
    "マン", "エン", "ジョウ", "チュウ", "ダイ", "ショウ", "ゲツ",   "ニチ",   "スイ",   "モク",
    "キン", "サン", "デン",   "ジン",   "コウ", "シュ",   "ソク",   "リョク", "ダン",   "ガク",
    "セイ", "ネン", "チク",   "リン",   "ポ",   "ポン",   "テン",   "ポウ",   "カイ",   "ソウ",
};

// Native readings (hiragana), inflections in parentheses as learners write them.
constexpr std::array<std::string_view, 36> KunReadings{
    "ひと(つ)", "ふた(つ)", "やま",     "かわ",     "ひと",     "くち",     "みみ",   "あし",
    "ちから",   "おとこ",   "おんな",   "まな(ぶ)", "い(きる)", "さき",     "とし",   "とき",
    "わ(ける)", "いま",     "くに",     "もと",     "やす(む)", "はな(す)", "よ(む)", "か(く)",
    "み(る)",   "き(く)",   "た(べる)", "の(む)",   "みち",     "みせ",     "たけ",   "はやし",
    "はな",     "あめ",     "そら",     "うみ",
};

// Two entries contain ", " themselves, the same text that joins meanings, so a card can seem to
// have more meanings than were drawn.
constexpr std::array<std::string_view, 40> Meanings{
    "one",  "two",       "mountain",  "river", "rice field", "person", "mouth",   "eye",
    "ear",  "hand, arm", "foot, leg", "power", "man",        "woman",  "child",   "study",
    "life", "ahead",     "year",      "time",  "minute",     "now",    "country", "origin",
    "rest", "talk",      "read",      "write", "see",        "hear",   "eat",     "drink",
    "road", "shop",      "bamboo",    "grove", "flower",     "rain",   "sky",     "sea",
};

// The SplitMix64 generator, written out here so that the sequence does not depend on a standard
// library's distributions.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next()
    {
        // The state is a counter with an odd step that wraps at 64 bits, so any seed will do, 0
        // included.
        FState += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = FState;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    template <class T, std::size_t N> std::string_view Pick(const std::array<T, N> &pool)
    {
        return pool[Next() % N];
    }

private:
    std::uint64_t FState;
};

// One card's line without its line end, in UTF-8. Shift-JIS takes two bytes where UTF-8
// takes three, so its cards get longer meanings to keep lines near 40 bytes too.
void AppendCard(std::string &out, std::size_t index, TRandom &random, bool shiftJis)
{
    // Every tenth card opens with a label: index 1230 gives "L2-23=". The labels start again at
    // "L1-0=" after 100 000 cards.
    if (index % 10 == 0) {
        out += 'L';
        out += std::to_string(index / 1000 % 100 + 1);
        out += '-';
        out += std::to_string(index / 10 % 100);
        out += '=';
    }
    const std::uint64_t kanji = 1 + random.Next() % 3;
    // Draws are independent, so a card may repeat a kanji, and 竹, which stands twice in the pool,
    // comes up twice as often as the others.
    for (std::uint64_t k = 0; k < kanji; ++k)
        out += random.Pick(Kanji);
    // This byte, 0x7C, is also the second byte of 竹 and ポ in CP932, so the Shift-JIS list cannot
    // be split correctly byte by byte.
    out += '|';
    out += random.Pick(OnReadings);
    out += "・";
    out += random.Pick(KunReadings);
    out += '|';
    out += random.Pick(Meanings);
    // With the meaning already written, a UTF-8 card has one to three and a Shift-JIS card two to
    // four.
    const std::uint64_t more = shiftJis ? 1 + random.Next() % 3 : random.Next() % 3;
    for (std::uint64_t k = 0; k < more; ++k) {
        out += ", ";
        out += random.Pick(Meanings);
    }
}

std::string ToShiftJis(const std::string &utf8)
{
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no UTF-8 to CP932 converter");
    // The input's size is enough: ASCII stays one byte, and the kanji and kana used here shrink
    // from three bytes to two.
    std::string out(utf8.size(), '\0');
    // iconv asks for a non-const pointer but does not write to the input.
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *at = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &at, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0)
        throw std::runtime_error("a card does not convert to CP932");
    // Cuts the unused tail: "一|" is 4 bytes in and 3 out, which leaves 1 to drop.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

const char *GenEncodingName(TGenEncoding encoding)
{
    return encoding == TGenEncoding::Utf8 ? "UTF-8" : "Shift-JIS";
}

std::string GenerateCardList(std::size_t count, TGenEncoding encoding)
{
    const bool sjis = encoding == TGenEncoding::ShiftJis;
    // The count is part of the seed, so lists of different lengths draw from different sequences.
    TRandom random(0x5EED0000u + count);
    std::string text;
    // Room for lines somewhat above the usual 40 bytes, to spare regrowth; it is an estimate and
    // not a limit.
    text.reserve(count * 48);
    for (std::size_t i = 0; i < count; ++i) {
        AppendCard(text, i, random, sjis);
        // The last card gets a line end too, and a count of 0 gives an empty text.
        text += sjis ? "\r\n" : "\n";
    }
    return sjis ? ToShiftJis(text) : text;
}
