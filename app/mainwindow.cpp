/*
 * Builds the window's controls at fixed pixel places and turns clicks, row selections and timer
 * ticks into calls on the study set, which holds the state of the drill. Construction makes the
 * controls, starts the timer, then loads settings and cards and deals the first set. Deals and
 * full matches go through RunAndDraw: it reads the two number fields, runs the step and draws
 * fields, panels and columns from what the study set then holds. Selections and ticks share
 * CheckMatch, and CheckBusy keeps one check from starting inside another while a message is open.
 */
#include "app/mainwindow.h"

#include "app/columnlist.h"
#include "app/display.h"
#include "app/editor.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "base/lettercase.h"
#include "drill/studyset.h"
#include "studylist/kanjilist.h"
#include "vantoro/version.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QToolTip>

#include <span>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;

namespace Vantoro::App {

namespace {

const QStringList SansSerifFamilies{"Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"};

// Sizes are in pixels and not points, so that text keeps its proportion to the fixed pixel
// geometry of the controls.
QFont PixelFont(const QStringList &families, int pixels, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The leading blanks matter: the message label takes them as the indent at which a wrapped line
// goes on.
QString StartupMessage()
{
    const QStringList lines{
        " This program was meant to be used with:",
        "      Basic Kanji Book vol. 1-2",
        "      Chieko Kano, Yuri Shimizu, Hiroko Takenaka, Eriko Ishii",
        "      Bonjinsha",
        "",
        " You need a Japanese font system:",
        "      https://moji.or.jp/ipafont/ (for example)",
        "",
        " Thank you,",
        "      vantoro@quorlin.example",
    };
    return lines.join("\r\n");
}

const char *const RestingStatus = "Match the kanji to the associated phrases and score!";

// Sets the busy flag for the life of one match check, on every way out of it.
class TBusyGuard {
public:
    // The guard clears the flag at its end instead of restoring an earlier value, so it may only
    // be made while the flag is false; CheckMatch tests that first. The flag must outlive the
    // guard, which holds a reference to it.
    explicit TBusyGuard(bool &busy) : FBusy(busy) { FBusy = true; }
    ~TBusyGuard() { FBusy = false; }
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;

private:
    bool &FBusy;
};

// Every colour other than Green falls back to the button face, the look of a panel at rest.
void Paint(TPanel *panel, TPanelColor color)
{
    panel->SetColor(color == TPanelColor::Green ? Green : ButtonFaceColor());
}

// Where each column stands, in TColumn order: its list box, the big panel under it with
// the panel's face and resting caption, and the heading over it.
struct TColumnLayout {
    const char *ListName;
    QRect ListRect;
    const char *PanelName;
    QRect PanelRect;
    int PanelPixels;
    bool PanelBold;
    const char *RestingCaption;
    const char *HeadingName;
    const char *Heading;
    QPoint HeadingAt;
};

// LayoutOf uses the column's value as the index, so the entries must keep the order of the enum.
// The lists stand 7 pixels apart: the first ends at 88 + 97 = 185 and the second starts at 192,
// which ends at 192 + 137 = 329 before the third at 336. Each big panel ends at the same right
// edge as its list, for the first 7 + 178 = 185; a change of one rectangle needs the other changed
// too.
const TColumnLayout ColumnLayouts[] = {
    {"lstKanj",
     {88, 24, 97, 153},
     "pnlBigKanj",
     {7, 183, 178, 37},
     27,
     true,
     "Go Kanji!",
     "Label4",
     "Kanji 漢字:",
     {88, 8}},
    {"lstPron",
     {192, 24, 137, 153},
     "pnlBigPron",
     {192, 183, 137, 37},
     16,
     true,
     "はずかしくない！",
     "Label5",
     "Pronunciation:",
     {192, 8}},
    {"lstMean",
     {336, 24, 153, 153},
     "pnlBigMean",
     {336, 183, 153, 37},
     15,
     false,
     "がんばれ！",
     "Label7",
     "Meaning:",
     {336, 8}},
};

const TColumnLayout &LayoutOf(TColumn column)
{
    return ColumnLayouts[static_cast<int>(column)];
}

constexpr TColumn Columns[] = {TColumn::Kanj, TColumn::Pron, TColumn::Mean};

// The main window reads as an application's window, named by its title: a plain widget
// would read as a nameless part of one.
QAccessibleInterface *WindowAccessible(const QString &className, QObject *object)
{
    // Qt asks by the class's full name, its namespace included.
    if (className == QLatin1String(TfrmVantoro::staticMetaObject.className()))
        if (auto *window = qobject_cast<TfrmVantoro *>(object))
            return new QAccessibleWidget(window, QAccessible::Window);
    // Null tells Qt that this factory has nothing for the object, so that it goes on to its other
    // factories.
    return nullptr;
}

} // namespace

// The order is fixed: the study set exists first because the lists are built on it, the controls
// come next because ticks and FormCreate use them. FormCreate shows the start-up message, so the
// constructor returns only after the learner has closed it.
TfrmVantoro::TfrmVantoro(TClock clock, QWidget *parent)
    : QWidget(parent), FStudySet(std::make_unique<TStudySet>(std::move(clock)))
{
    // A local static is initialised once, so a second window does not install the factory again.
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(WindowAccessible);
        return true;
    }();
    CreateControls();

    // The timer runs from the moment the window exists; during start-up its ticks are
    // handled only while a message is open, and then find nothing selected.
    tmrBlink = new QTimer(this);
    tmrBlink->setObjectName("tmrBlink");
    tmrBlink->setInterval(1000);
    connect(tmrBlink, &QTimer::timeout, this, [this] { RunGuarded([this] { tmrBlinkTimer(); }); });
    tmrBlink->start();

    FormCreate();
}

// Defined here, where TStudySet is a complete type: the header only declares it, and a unique_ptr
// cannot delete a type that is merely declared.
TfrmVantoro::~TfrmVantoro() = default;

TfrmVantoro::TColumnView &TfrmVantoro::View(TColumn column)
{
    return FColumns[static_cast<std::size_t>(column)];
}

// The order of the steps counts. Lists come before the headings that name them, the three check
// boxes before their captions are narrowed, the labels before their names are copied to the spin
// edits, and the signals are connected last.
void TfrmVantoro::CreateControls()
{
    setObjectName("frmVantoro");
    setWindowTitle(QStringLiteral("Quorlin - Vantoro ") + QLatin1String(VantoroVersion));
    // The task bar shows the application title, not the long window title.
    setWindowIconText(AppTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    move(103, 81);
    resize(494, 310);
    // Set before the children are made: they inherit it, and their captions are fitted to the room
    // they have in this font.
    setFont(PixelFont(GothicFamilies(), 12));
    // Tooltips show record texts: in the face of the rows they come from.
    QToolTip::setFont(font());

    // The window shares the colour behind the text of list boxes; panels keep button face.
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Base));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    const auto place = [](QWidget *control, const char *name, int left, int top, int width,
                          int height) {
        control->setObjectName(name);
        control->setGeometry(left, top, width, height);
    };
    const auto button = [&](QPushButton *&field, const char *name, const char *caption,
                            QRect where) {
        field = new QPushButton(caption, this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
        field->setAutoDefault(false);
        // Sends the button's key presses through eventFilter first, where Enter and Return become
        // a click.
        field->installEventFilter(this);
        NarrowToFit(field, caption, ButtonCaptionRoom(field));
    };
    const auto checkBox = [&](QCheckBox *&field, const char *name, const char *caption,
                              QRect where) {
        field = new QCheckBox(caption, this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
    };
    const auto listBox = [&](TColumn column) {
        const TColumnLayout &layout = LayoutOf(column);
        auto *list = new TColumnList(*FStudySet, column, this);
        const QRect where = layout.ListRect;
        place(list, layout.ListName, where.x(), where.y(), where.width(), where.height());
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The heading, the tab order and the signal connections below read this pointer, so each
        // list must be made before them.
        View(column).List = list;
    };
    const auto panel = [&](TPanel *&field, const char *name, const QString &caption, QRect where) {
        field = new TPanel(this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
        field->SetCaption(caption);
    };
    const auto bigPanel = [&](TColumn column) {
        const TColumnLayout &layout = LayoutOf(column);
        TColumnView &view = View(column);
        // Kept with the view because ShowSelected and RunAndDraw put it back whenever the panel
        // goes to rest.
        view.RestingCaption = QString::fromUtf8(layout.RestingCaption);
        panel(view.Big, layout.PanelName, view.RestingCaption, layout.PanelRect);
        view.Big->setFont(PixelFont(GothicFamilies(), layout.PanelPixels, layout.PanelBold));
        view.Big->SetBevels(TPanel::TBevel::Lowered, TPanel::TBevel::None);
    };
    // A label names the control it stands beside for assistive technology: a heading
    // without its colon.
    const auto label = [&](const char *name, const QString &caption, int left, int top,
                           QWidget *labelled, int room = 0) {
        auto *text = new QLabel(caption, this);
        text->setObjectName(name);
        text->move(left, top);
        NarrowToFit(text, caption, room);
        text->adjustSize();
        text->setBuddy(labelled);
        const QString heading = caption.endsWith(u':') ? caption.chopped(1) : caption;
        if (qobject_cast<TPanel *>(labelled) != nullptr)
            labelled->setAccessibleDescription(heading); // a panel's name is its caption
        else
            labelled->setAccessibleName(heading);
        return text;
    };
    const auto heading = [&](TColumn column) {
        const TColumnLayout &layout = LayoutOf(column);
        TColumnView &view = View(column);
        view.Heading = label(layout.HeadingName, QString::fromUtf8(layout.Heading),
                             layout.HeadingAt.x(), layout.HeadingAt.y(), view.List);
    };

    // The 1 here and the 10 for spnNumStudy are the same numbers that LoadSettings passes with
    // these fields' keys; keep each pair equal.
    spnStart = new TSpinEdit(StartRange.Min, StartRange.Max, 1, this);
    place(spnStart, "spnStart", 8, 104, 73, 21);
    button(btnGetNext, "btnGetNext", "Get &Next", {8, 8, 73, 25});
    button(Button2, "Button2", "Get &Random", {8, 40, 73, 25});
    button(Button3, "Button3", "Get &From:", {8, 72, 73, 25});
    spnNumStudy = new TSpinEdit(CountRange.Min, CountRange.Max, 10, this);
    place(spnNumStudy, "spnNumStudy", 8, 152, 73, 21);
    panel(pnlScore, "pnlScore", "0/0", {6, 253, 73, 25});
    listBox(TColumn::Kanj);
    checkBox(chkMatchPartial, "chkMatchPartial", "&Show partial match", {171, 229, 132, 17});
    listBox(TColumn::Mean);
    listBox(TColumn::Pron);

    // A local is enough, since the window owns the field as its child and no handler reads it.
    auto *Edit1 = new QLineEdit("https://quorlin.example/vantoro", this);
    place(Edit1, "Edit1", 238, 285, 249, 21);
    Edit1->setFont(PixelFont(SansSerifFamilies, 12));
    QPalette editPalette = Edit1->palette();
    editPalette.setColor(QPalette::Base, Qt::black);
    editPalette.setColor(QPalette::Text, Qt::red);
    Edit1->setPalette(editPalette);
    // A line edit made with a text has its cursor at the end, which would scroll the start of a
    // long text out of view.
    Edit1->setCursorPosition(0);

    panel(pnlStatus, "pnlStatus", RestingStatus, {86, 253, 401, 25});
    pnlStatus->SetBevels(TPanel::TBevel::Raised, TPanel::TBevel::Lowered);
    button(Button4, "Button4", "&Edit Kanji", {87, 227, 72, 21});
    bigPanel(TColumn::Mean);
    bigPanel(TColumn::Pron);
    bigPanel(TColumn::Kanj);
    checkBox(chkKeepFull, "chkKeepFull", "&Keep Full", {301, 229, 76, 17});
    checkBox(chkVerifyBox, "chkVerifyBox", "&Verify correct", {385, 229, 97, 17});
    // Each caption gets the room up to the next box, so all three boxes must exist by now. The
    // first box starts at 171 and is 132 wide, so it reaches 303, past the next one's left edge at
    // 301; the room therefore comes from the neighbour's place and not from the box's own width.
    // The last one has the window's edge as its limit.
    NarrowToFit(chkMatchPartial, chkMatchPartial->text(),
                CheckBoxCaptionRoom(chkMatchPartial, chkKeepFull->x()));
    NarrowToFit(chkKeepFull, chkKeepFull->text(),
                CheckBoxCaptionRoom(chkKeepFull, chkVerifyBox->x()));
    NarrowToFit(chkVerifyBox, chkVerifyBox->text(), CheckBoxCaptionRoom(chkVerifyBox, width()));

    for (const TColumn column : Columns)
        heading(column);
    label("Label1", "# To Study:", 8, 136, spnNumStudy);
    label("Label2", "Points:", 6, 237, pnlScore);
    // The room is what lies between the label's left edge at 6 and the edit at 238, less a gap of
    // 3: 229 pixels.
    label("Label3", "For updates and other cool apps check out:", 6, 289, Edit1, 238 - 6 - 3);
    // The start field stands under the button that deals from it; its edit has the focus.
    spnStart->setAccessibleName("Get From");
    // The label calls above gave spnNumStudy its name, "# To Study" without the colon, so this
    // copy to the inner edits must follow them.
    for (TSpinEdit *spin : {spnStart, spnNumStudy})
        spin->Edit()->setAccessibleName(spin->accessibleName());

    const QList<QWidget *> tabOrder{spnStart,
                                    btnGetNext,
                                    Button2,
                                    Button3,
                                    spnNumStudy,
                                    View(TColumn::Kanj).List,
                                    chkMatchPartial,
                                    View(TColumn::Mean).List,
                                    View(TColumn::Pron).List,
                                    Edit1,
                                    Button4,
                                    chkKeepFull,
                                    chkVerifyBox};
    // Each call puts the second widget right behind the first, so the pairs must be set from the
    // front of the chain: 13 widgets take 12 calls.
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // The handler is captured by value in the connected lambda, because the connection lives on
    // after this helper has returned.
    const auto on = [this](auto *sender, auto signal, void (TfrmVantoro::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunGuarded([&] { (this->*handler)(); }); });
    };
    on(btnGetNext, &QPushButton::clicked, &TfrmVantoro::btnGetNextClick);
    on(Button2, &QPushButton::clicked, &TfrmVantoro::Button2Click);
    on(Button3, &QPushButton::clicked, &TfrmVantoro::Button3Click);
    on(Button4, &QPushButton::clicked, &TfrmVantoro::Button4Click);
    on(View(TColumn::Kanj).List, &QListWidget::itemSelectionChanged, &TfrmVantoro::lstKanjClick);
    on(View(TColumn::Pron).List, &QListWidget::itemSelectionChanged, &TfrmVantoro::lstPronClick);
    on(View(TColumn::Mean).List, &QListWidget::itemSelectionChanged, &TfrmVantoro::lstMeanClick);
}

void TfrmVantoro::FormCreate()
{
    // Errors are caught here because one that left the constructor would leave no window at all. A
    // failed step skips those after it: when the card list cannot be loaded, there is no start-up
    // message and no deal, and the window opens with no records.
    try {
        StartDir = CurrentDirectory();
        FStudySet->ClearRecords();
        // Must come before the deal, which reads the start and count fields set here.
        LoadSettings();
        FStudySet->SetRecords(LoadKanjiList(Base::PathInAnyLetterCase(".", KanjiListFileName)));
        ShowInfoMessage(StartupMessage());
        DealStudySet(false);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void TfrmVantoro::closeEvent(QCloseEvent *event)
{
    // A window can be sent more than one close event; the settings are written and the records
    // cleared on the first only.
    if (!FClosed)
        FormClose();
    event->accept();
}

void TfrmVantoro::FormClose()
{
    // A failed write is reported and the close goes on: a learner in a read-only folder
    // must still be able to end the program. The values not yet written are lost.
    try {
        SaveSettings();
    } catch (const std::exception &error) {
        ReportError(error);
    }
    FStudySet->ClearRecords();
    FClosed = true;
}

void TfrmVantoro::Button4Click()
{
    // The list the drill read, also when it came as KANJILST.TXT: an editor given the
    // lower-case name would make an empty file that hides the learner's list.
    EditFile(Base::PathInAnyLetterCase(StartDir, KanjiListFileName));
}

bool TfrmVantoro::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Return press a focused button, as Space does, as on most desktops; a held
    // key presses it once.
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries the keypad modifier, which is masked out so that it counts
        // as plain Enter. With Ctrl, Shift or Alt held the key is not taken here and goes on to
        // the button.
        if (button != nullptr && enter &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat())
                button->click();
            // True swallows the event, also for the repeats of a held key that click nothing.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A negative row means that nothing is selected, and the panel goes back to its resting caption
// without a long text.
void TfrmVantoro::ShowSelected(TColumn column)
{
    const TColumnView &view = View(column);
    const int row = SelectedRow(view.List);
    if (row < 0) {
        view.Big->SetCaption(view.RestingCaption);
        return;
    }
    const TRowItem *item = view.List->Row(row);
    const std::int32_t record = item->Record();
    // The long text is passed as a function, so it is made from the study set as it stands when
    // the function is called. The function captures the record's number and not the row item, and
    // so does not depend on that item still being there.
    view.Big->SetCaption(item->Text(), [this, record, column] {
        return LongRecordText(*FStudySet, record, column);
    });
}

// Only the pointer is handed on: the caller keeps the observer, and must take it out with nullptr
// before destroying it while the window still drills.
void TfrmVantoro::RecordInto(TCardObserver *observer)
{
    FStudySet->SetObserver(observer);
}

// The study set is told of the selection before the check, since a full match takes the card and
// changes the rows. The panel is set last, from the selection that is left after the check, so
// after a full match it does not bring back the row that was clicked.
void TfrmVantoro::ColumnClick(TColumn column)
{
    // Only a selection the learner made counts as a miss, never a timer tick's check.
    FStudySet->RowSelected(column, CurrentSelection());
    CheckMatch();
    ShowSelected(column);
}

void TfrmVantoro::lstKanjClick()
{
    ColumnClick(TColumn::Kanj);
}

void TfrmVantoro::lstPronClick()
{
    ColumnClick(TColumn::Pron);
}

void TfrmVantoro::lstMeanClick()
{
    ColumnClick(TColumn::Mean);
}

// The check boxes have no handlers of their own: a change of "Show partial match" reaches the
// panels at the next tick, about a second at most, or at the next selection.
void TfrmVantoro::tmrBlinkTimer()
{
    CheckMatch();
}

// A copy of both fields, each with its range. A step works on the copy, and ShowDealFields writes
// back only the values that the step changed.
TDealFields TfrmVantoro::DealFields() const
{
    return {{spnStart->Value(), StartRange}, {spnNumStudy->Value(), CountRange}};
}

void TfrmVantoro::ShowDealFields(const TDealFields &fields)
{
    if (fields.Start.Changed())
        spnStart->SetValue(fields.Start.Value());
    if (fields.Count.Changed())
        spnNumStudy->SetValue(fields.Count.Value());
}

void TfrmVantoro::Deal(const std::function<void(TDealFields &)> &deal)
{
    RunAndDraw(
        [&deal](TDealFields &fields) {
            // A completed deal reports true, so that the columns are drawn anew and not as a
            // continuation of the old rows.
            deal(fields);
            return true;
        },
        TStep::Deal);
}

void TfrmVantoro::RunAndDraw(const std::function<bool(TDealFields &)> &step, TStep kind)
{
    TDealFields fields = DealFields();
    // Stays true when the step throws, since the assignment below is then not reached; a failed
    // step thus draws the columns anew.
    bool fresh = true;
    // Captures by reference, so it sees the fields and the flag as the step left them, on both
    // ways out.
    const auto draw = [&] {
        ShowDealFields(fields);
        if (kind == TStep::Match) {
            pnlScore->SetCaption(FromBytes(FStudySet->ScoreCaption()));
            DrawPanels(false);
            for (const TColumn column : {TColumn::Kanj, TColumn::Mean, TColumn::Pron})
                View(column).Big->SetCaption(View(column).RestingCaption);
        }
        DrawColumns(fresh);
    };
    // A step that fails keeps what it did before it failed: the fields it set, the point
    // it counted and the rows it left are drawn, and then the error goes on to be reported.
    try {
        fresh = step(fields);
    } catch (...) {
        draw();
        throw;
    }
    draw();
}

void TfrmVantoro::btnGetNextClick()
{
    Deal([this](TDealFields &fields) { FStudySet->GetNext(fields); });
}

void TfrmVantoro::Button2Click()
{
    DealStudySet(true);
}

void TfrmVantoro::Button3Click()
{
    DealStudySet(false);
}

// Get Random passes true; Get From and the start-up pass false, so the first set is dealt with the
// start and count just loaded from the settings.
void TfrmVantoro::DealStudySet(bool random)
{
    Deal([this, random](TDealFields &fields) { FStudySet->DealStudySet(random, fields); });
}

void TfrmVantoro::DrawColumns(bool fresh)
{
    // Only the leading RowCount slots are rows on screen. The count must be neither negative nor
    // above the number of slots: the cast would turn -1 into a huge size, and first() does not
    // check its argument.
    const auto rows = static_cast<std::size_t>(FStudySet->RowCount());
    const TListEncoding encoding = FStudySet->Records().Encoding();
    for (const TColumn column : Columns)
        View(column).List->Draw({std::span(FStudySet->Slots(column)).first(rows),
                                 FStudySet->FieldList(column), encoding},
                                fresh);
}

void TfrmVantoro::DrawPanels(bool showsPair)
{
    const TPanelColors &colors = FStudySet->PanelColors();
    Paint(View(TColumn::Kanj).Big, colors.Kanj);
    Paint(View(TColumn::Pron).Big, colors.Pron);
    Paint(View(TColumn::Mean).Big, colors.Mean);
    pnlStatus->SetCaption(showsPair ? "Two matched!" : RestingStatus);
}

// Filled by position: kanji, pronunciation, meaning. A column with nothing selected gives a
// negative row.
TSelection TfrmVantoro::CurrentSelection()
{
    return {SelectedRow(View(TColumn::Kanj).List), SelectedRow(View(TColumn::Pron).List),
            SelectedRow(View(TColumn::Mean).List)};
}

// Reads the three selected rows and lets the study set judge them. Anything short of a full match
// only repaints the panels; a full match is shown for confirmation when that box is ticked, then
// its card is taken and everything redrawn.
void TfrmVantoro::CheckMatch()
{
    if (CheckBusy)
        return;
    const TBusyGuard busy(CheckBusy);

    // Read once and used to the end. The rows still fit after the confirmation message, because
    // the message is modal and ticks during it return at the busy test above.
    const TSelection selection = CurrentSelection();
    const TMatch match = FStudySet->CheckSelection(selection, chkMatchPartial->isChecked());
    // Repaints also when nothing matches, which takes back the colours and the status line of an
    // earlier pair.
    if (match != TMatch::Full) {
        DrawPanels(ShowsPair(match));
        return;
    }

    // Must come before the card is taken, while the matched rows are still in the lists to read
    // the texts from. A full match is relied on here to mean that all three columns have a
    // selected row.
    if (chkVerifyBox->isChecked())
        ShowInfoMessage(View(TColumn::Kanj).List->Row(selection.Kanj)->Text() + "\r\n" +
                        View(TColumn::Pron).List->Row(selection.Pron)->Text() + "\r\n" +
                        View(TColumn::Mean).List->Row(selection.Mean)->Text());
    // The result of TakeCard decides how the columns are drawn: true starts them anew at the top,
    // false redraws them without that.
    RunAndDraw(
        [this, selection](TDealFields &fields) {
            return FStudySet->TakeCard(selection, chkKeepFull->isChecked(), fields);
        },
        TStep::Match);
}

} // namespace Vantoro::App
