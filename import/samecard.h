#pragma once

// The checker's test for a card seen before, linear in time and memory: a hash of each card
// in one table sized once from the number of cards, and cards of equal hash compared in
// full, so that two cards are the same only when their three texts are.

#include "base/bytebuffer.h"
#include "studylist/recordset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace Vantoro::Import {

using TCardTexts = std::array<std::string_view, 3>;

// A 64-bit hash of the three texts of a card, read sixteen bytes at a time; each text's length
// goes in too, so that "ab|c" and "a|bc" differ.
struct TCardHash {
    std::uint64_t operator()(const TCardTexts &card) const noexcept
    {
        constexpr std::uint64_t Factor = 0x9E3779B97F4A7C15ull;
        const auto step = [](std::uint64_t h, std::uint64_t word) {
            h = (h ^ word) * Factor;
            return h ^ (h >> 29);
        };
        std::uint64_t h = 0;
        for (const std::string_view text : card) {
            // Two lanes of 8 bytes each, so that one multiplication need not wait for the
            // other: a hash of a long field takes half the time of one chain.
            // The second lane starts afresh: it is mixed into the first, which holds the
            // fields before, at the end.
            std::uint64_t a = h, b = 0x243F6A8885A308D3ull;
            std::size_t at = 0;
            for (; at + 16 <= text.size(); at += 16) {
                std::uint64_t first, second;
                std::memcpy(&first, text.data() + at, 8);
                std::memcpy(&second, text.data() + at + 8, 8);
                a = step(a, first);
                b = step(b, second);
            }
            if (at + 8 <= text.size()) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + at, 8);
                a = step(a, word);
                at += 8;
            }
            std::uint64_t tail = 0;
            if (at < text.size())
                std::memcpy(&tail, text.data() + at, text.size() - at);
            h = step(step(step(a, b), tail), text.size());
        }
        // The last mixing spreads every byte over the high half, from which the table
        // takes its slot, and the low half, which it keeps.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }
};

// The cards of a record set, added one after another by index. Each slot of the table holds
// the low half of a card's hash and its index, 8 bytes; with a fifth of the slots left
// free, a look-up probes a few slots of one cache line.
template <typename THash = TCardHash> class TSameCards {
public:
    // The table is backed by huge pages where the system has them: in 4 KiB pages nearly
    // every look-up in the table of a list of millions of cards would miss the TLB too.
    explicit TSameCards(const StudyList::TRecordSet &set)
        : FSet(set), FSize(static_cast<std::size_t>(set.Count()) / 4 * 5 + 8),
          FSlots(new std::uint64_t[FSize])
    {
        Base::PrepareBlock(FSlots.get(), FSize * sizeof(std::uint64_t));
        std::fill_n(FSlots.get(), FSize, 0);
    }

    // How many cards ahead of the one asked for Expect is told of.
    static constexpr std::int64_t Ahead = 16;

    // Readies the look-up of the card at index, asked for Ahead cards later: its hash is
    // taken now and its slot fetched into the cache meanwhile, since in a list of millions
    // of cards nearly every look-up would otherwise wait for the memory.
    void Expect(std::int64_t index)
    {
        if (index >= FSet.Count())
            return;
        const std::uint64_t hash = THash()(Card(index));
        FAhead[static_cast<std::size_t>(index % Ahead)] = {index, hash};
        __builtin_prefetch(&FSlots[Slot(hash)]);
    }

    // The index of the first card added that is the same as the card at index, or -1 when
    // there is none; then the card is added.
    std::int64_t FirstOf(std::int64_t index)
    {
        const TCardTexts card = Card(index);
        const TExpected &expected = FAhead[static_cast<std::size_t>(index % Ahead)];
        const std::uint64_t hash = expected.Index == index ? expected.Hash : THash()(card);
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t slot = Slot(hash);; slot = slot + 1 == FSize ? 0 : slot + 1) {
            const std::uint64_t held = FSlots[slot];
            if (held == 0) {
                FSlots[slot] = (std::uint64_t(tag) << 32) | std::uint64_t(index + 1);
                return -1;
            }
            if (static_cast<std::uint32_t>(held >> 32) != tag)
                continue;
            const auto other = static_cast<std::int64_t>(held & 0xFFFFFFFFu) - 1;
            if (Card(other) == card)
                return other;
        }
    }

private:
    struct TExpected {
        std::int64_t Index = -1;
        std::uint64_t Hash = 0;
    };

    // The high half of the hash scaled to the table, so that its size need not be a power
    // of two.
    std::size_t Slot(std::uint64_t hash) const
    {
        return static_cast<std::size_t>(((hash >> 32) * FSize) >> 32);
    }

    TCardTexts Card(std::int64_t index) const
    {
        using StudyList::TColumn;
        return {FSet.Text(index, TColumn::Kanj), FSet.Text(index, TColumn::Pron),
                FSet.Text(index, TColumn::Mean)};
    }

    const StudyList::TRecordSet &FSet;
    std::size_t FSize;
    // 0: free; else the tag in the high half and the index + 1 in the low half.
    std::unique_ptr<std::uint64_t[]> FSlots;
    std::array<TExpected, Ahead> FAhead;
};

} // namespace Vantoro::Import
