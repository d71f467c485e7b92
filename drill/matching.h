#pragma once

// The match rules: what a selection of three rows is, and how the big panels blink.

namespace Vantoro::Drill {

class TStudySet;

enum class TMatch {
    Incomplete, // a column has no selected row
    Full,       // the three rows show one card
    KanjPron,   // a pair, shown only with "Show partial match"
    KanjMean,
    MeanPron,
    NoPair, // no pair, or pairs not shown
};

// The selected row of each column, -1 where a column has none.
struct TSelection {
    int Kanj = -1;
    int Pron = -1;
    int Mean = -1;

    bool Complete() const { return Kanj >= 0 && Pron >= 0 && Mean >= 0; }
};

// Rows show the same card when their slots hold the same record index; the texts are
// never compared. The pairs are tested in the order kanji + pronunciation, kanji +
// meaning, meaning + pronunciation, and only the first that holds counts.
TMatch JudgeMatch(const TStudySet &set, TSelection selection, bool showPartial);

enum class TPanelColor { ButtonFace, Green };

// The colours of the three big panels: all at rest, or a blinking pair (or the kanji
// panel alone) in its present phase.
struct TPanelColors {
    TPanelColor Kanj = TPanelColor::ButtonFace;
    TPanelColor Pron = TPanelColor::ButtonFace;
    TPanelColor Mean = TPanelColor::ButtonFace;

    friend bool operator==(const TPanelColors &, const TPanelColors &) = default;
};

// The colours after one run of the match check: a shown pair toggles its two panels and
// rests the third, a full selection without a shown pair toggles the kanji panel alone,
// anything else rests all three. Run once a second, this makes them blink.
TPanelColors BlinkColors(TMatch match, TPanelColors now);

// Whether the status line says "Two matched!".
bool ShowsPair(TMatch match);

} // namespace Vantoro::Drill
