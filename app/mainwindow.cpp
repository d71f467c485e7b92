#include "app/mainwindow.h"

#include "app/application.h"
#include "app/display.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "drill/matching.h"
#include "drill/studyset.h"
#include "studylist/errors.h"
#include "studylist/kanjilist.h"
#include "vantoro/version.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

std::string StartDir;
bool CheckBusy = false;
TfrmVantoro *frmVantoro = nullptr;

namespace {

const QStringList SansSerifFamilies{"Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"};

QFont PixelFont(const QStringList &families, int pixels, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The process's current directory, of any length, ending in "/".
std::string CurrentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw EInOutError(errno);
        buffer.resize(buffer.size() * 2);
    }
    std::string dir(buffer.data());
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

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

// Sets CheckBusy for the life of one match check, on every way out of it.
class TBusyGuard {
public:
    TBusyGuard() { CheckBusy = true; }
    ~TBusyGuard() { CheckBusy = false; }
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;
};

TPanelColor ColorOf(const TPanel *panel)
{
    return panel->Color() == Green ? TPanelColor::Green : TPanelColor::ButtonFace;
}

void Paint(TPanel *panel, TPanelColor color)
{
    panel->SetColor(color == TPanelColor::Green ? Green : ButtonFaceColor());
}

// Each row shows its record's text and answers the record's index in this role, so a
// redraw can move the texts already shown instead of decoding them again.
constexpr int RecordRole = Qt::UserRole;

// A row of a column. Its text and its record are plain members: a redraw moves the texts
// of a whole column between rows, and members move without a change notice each or a
// comparison of the texts.
class TRowItem : public QListWidgetItem {
public:
    TRowItem(QString text, std::int32_t record) : FText(std::move(text)), FRecord(record) {}

    std::int32_t Record() const { return FRecord; }
    void Show(QString text, std::int32_t record)
    {
        FText = std::move(text);
        FRecord = record;
    }
    const QString &Text() const { return FText; }

    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return FText;
        if (role == RecordRole)
            return FRecord;
        return QListWidgetItem::data(role);
    }

private:
    QString FText;
    std::int32_t FRecord;
};

// The path of an executable file of this name in a folder of PATH, as bytes; empty when
// there is none. An empty entry of PATH stands for the current folder.
std::string FindProgram(std::string_view name)
{
    const char *const path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = folders.find(':');
        std::string candidate(folders.substr(0, colon));
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + std::string(name);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

// Starts a program with one argument, detached, without a shell and in the current
// folder, so the argument's bytes reach it exactly as they are, whatever a folder name
// holds. The program runs as a grandchild in a session of its own: the child that
// starts it ends at once and is reaped here, so no zombie stays and nothing waits for
// the program.
void StartDetached(const std::string &program, const std::string &argument)
{
    // All the children use is made before the fork: a child of a threaded process may
    // only call functions that are safe in a signal handler.
    char *const argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(argument.c_str()),
                          nullptr};
    sigset_t none;
    sigemptyset(&none);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            ::setsid();
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(0);
    }
    if (child > 0)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
}

// Where a face wider than the original would run a caption into its neighbour or to the
// edges of its button, its glyphs are narrowed just enough; a caption is never cut.
void NarrowToFit(QWidget *control, const QString &caption, int room)
{
    const QString shown = QString(caption).remove(u'&');
    QFont font = control->font();
    const int width = QFontMetrics(font).horizontalAdvance(shown);
    if (room <= 0 || width <= room)
        return;
    for (int stretch = std::min(99, room * 100 / width); stretch > 50; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(shown) <= room)
            break;
    }
    control->setFont(font);
}

// Room for a button's caption: the style's contents area less a little air on each side,
// so that the caption never touches the bevel.
int ButtonCaptionRoom(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return contents.width() - 2 * 2;
}

// Room for a check box's caption: from where the style sets it to the box's right edge,
// or to the control beside it less more air than lies between the box and its own
// caption, so that the caption reads as its own box's.
int CheckBoxCaptionRoom(const QCheckBox *box, int nextLeft)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QStyle *style = box->style();
    const int text = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
    const int air =
        text - style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).right();
    const int right = std::min(box->width(), nextLeft - box->x() - air - 2);
    return right - text;
}

// A longer part of a record's text for a tooltip; empty outside the record set (after the
// close sequence has released it).
QString LongRecordText(const TStudySet &set, std::int32_t record, TColumn column)
{
    const TRecordSet &records = set.Records();
    if (record < 0 || record >= records.Count())
        return {};
    return DisplayText(records.Text(record, column), records.Encoding(), MaxTipCharacters);
}

// A column of the drill: a list box of the record texts of one column of the study set.
// - Its selection only moves: a click on empty space or a Ctrl+click on the selected row
//   keeps it, since a cleared selection would put the big panel back to its resting
//   caption and stop a blinking pair. One row at most is selected, and once one is,
//   exactly one.
// - Entered by the keyboard without a cursor row (as after a match), it puts its cursor
//   on the first row, unselected, so that Space can select it.
// - With the focus it draws a frame in the highlight colour, whatever the style.
// - A row cut short or wider than the column shows a longer part of its record as a
//   tooltip, decoded only when asked for.
class TColumnList final : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TColumnList)

public:
    TColumnList(const TStudySet &set, TColumn column, QWidget *parent)
        : QListWidget(parent), FSet(set), FColumn(column)
    {
    }

    // The rows were drawn again from the study set.
    void Redrawn() { FRedrawnInKey = FInKey; }

protected:
    // A key that moves the cursor selects the new row, and the view then selects again at
    // the place of the cursor. When the first selection completed a match, the columns
    // have been drawn anew in between, and the second would select whatever card now
    // stands there: after a match no row is selected, so it is dropped.
    void keyPressEvent(QKeyEvent *event) override
    {
        FInKey = true;
        FRedrawnInKey = false;
        QListWidget::keyPressEvent(event);
        FInKey = false;
        FRedrawnInKey = false;
    }

    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override
    {
        if (!FRedrawnInKey)
            QListWidget::setSelection(rect, command);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override
    {
        const QItemSelectionModel::SelectionFlags command =
            QListWidget::selectionCommand(index, event);
        if (!index.isValid() ||
            (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) != 0)
            return QItemSelectionModel::NoUpdate;
        return command;
    }

    void focusInEvent(QFocusEvent *event) override
    {
        if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && count() > 0)
            selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QListWidget::focusInEvent(event);
        update();
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QListWidget::focusOutEvent(event);
        update();
        viewport()->update();
    }

    // The frame is painted by the list itself, the rows by its viewport: the focus frame
    // covers the list's own frame and the outermost pixels of the viewport.
    bool event(QEvent *event) override
    {
        const bool handled = QListWidget::event(event);
        if (event->type() == QEvent::Paint && hasFocus()) {
            QPainter painter(this);
            const QRect outer = rect();
            const QRect inner = viewport()->geometry();
            QRegion ring(outer);
            ring -= QRegion(inner);
            painter.setClipRegion(ring);
            painter.fillRect(outer, palette().color(QPalette::Highlight));
        }
        return handled;
    }

    void paintEvent(QPaintEvent *event) override
    {
        QListWidget::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
        }
    }

    bool viewportEvent(QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QListWidget::viewportEvent(event);
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() ? RowTip(index) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }

private:
    QString RowTip(const QModelIndex &index) const
    {
        const QString shown = index.data(Qt::DisplayRole).toString();
        const QString longer = LongRecordText(FSet, index.data(RecordRole).toInt(), FColumn);
        // The view lays every row out as wide as the first: the column's own width is what
        // shows of a row.
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        const bool wider =
            fontMetrics().horizontalAdvance(shown) > viewport()->width() - 2 * margin;
        if (longer.isEmpty() || (longer == shown && !wider))
            return {};
        return TipText(longer, QToolTip::font(), TipWidth(this));
    }

    const TStudySet &FSet;
    TColumn FColumn;
    bool FInKey = false;
    bool FRedrawnInKey = false;
};

// The main window reads as an application's window, named by its title: a plain widget
// would read as a nameless part of one.
QAccessibleInterface *WindowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TfrmVantoro"))
        if (auto *window = qobject_cast<TfrmVantoro *>(object))
            return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

QColor ButtonFaceColor()
{
    return QPalette().color(QPalette::Button);
}

int SelectedRow(const QListWidget *list)
{
    // The first selected row, found from the selection rather than by testing every row.
    int first = -1;
    for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

TfrmVantoro::TfrmVantoro(TClock clock, QWidget *parent)
    : QWidget(parent), FStudySet(std::make_unique<TStudySet>(std::move(clock)))
{
    frmVantoro = this;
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

TfrmVantoro::~TfrmVantoro()
{
    if (frmVantoro == this)
        frmVantoro = nullptr;
}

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
        field->installEventFilter(this);
        NarrowToFit(field, caption, ButtonCaptionRoom(field));
    };
    const auto checkBox = [&](QCheckBox *&field, const char *name, const char *caption,
                              QRect where) {
        field = new QCheckBox(caption, this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
    };
    const auto listBox = [&](QListWidget *&field, const char *name, TColumn column, QRect where) {
        field = new TColumnList(*FStudySet, column, this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
        field->setSelectionMode(QAbstractItemView::SingleSelection);
        field->setUniformItemSizes(true);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    };
    const auto panel = [&](TPanel *&field, const char *name, const QString &caption, QRect where) {
        field = new TPanel(this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
        field->SetCaption(caption);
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
    };

    spnStart = new TSpinEdit(1, 350, 1, this);
    place(spnStart, "spnStart", 8, 104, 73, 21);
    button(btnGetNext, "btnGetNext", "Get &Next", {8, 8, 73, 25});
    button(Button2, "Button2", "Get &Random", {8, 40, 73, 25});
    button(Button3, "Button3", "Get &From:", {8, 72, 73, 25});
    spnNumStudy = new TSpinEdit(5, 350, 10, this);
    place(spnNumStudy, "spnNumStudy", 8, 152, 73, 21);
    panel(pnlScore, "pnlScore", "0/0", {6, 253, 73, 25});
    listBox(lstKanj, "lstKanj", TColumn::Kanji, {88, 24, 97, 153});
    checkBox(chkMatchPartial, "chkMatchPartial", "&Show partial match", {171, 229, 132, 17});
    listBox(lstMean, "lstMean", TColumn::Meaning, {336, 24, 153, 153});
    listBox(lstPron, "lstPron", TColumn::Pronunciation, {192, 24, 137, 153});

    auto *Edit1 = new QLineEdit("https://quorlin.example/vantoro", this);
    place(Edit1, "Edit1", 238, 285, 249, 21);
    Edit1->setFont(PixelFont(SansSerifFamilies, 12));
    QPalette editPalette = Edit1->palette();
    editPalette.setColor(QPalette::Base, Qt::black);
    editPalette.setColor(QPalette::Text, Qt::red);
    Edit1->setPalette(editPalette);
    Edit1->setCursorPosition(0);

    panel(pnlStatus, "pnlStatus", "Match the kanji to the associated phrases and score!",
          {86, 253, 401, 25});
    pnlStatus->SetBevels(TPanel::TBevel::Raised, TPanel::TBevel::Lowered);
    button(Button4, "Button4", "&Edit Kanji", {87, 227, 72, 21});
    panel(pnlBigMean, "pnlBigMean", "がんばれ！", {336, 183, 153, 37});
    pnlBigMean->setFont(PixelFont(GothicFamilies(), 15));
    panel(pnlBigPron, "pnlBigPron", "はずかしくない！", {192, 183, 137, 37});
    pnlBigPron->setFont(PixelFont(GothicFamilies(), 16, true));
    panel(pnlBigKanj, "pnlBigKanj", "Go Kanji!", {7, 183, 178, 37});
    pnlBigKanj->setFont(PixelFont(GothicFamilies(), 27, true));
    for (TPanel *big : {pnlBigMean, pnlBigPron, pnlBigKanj})
        big->SetBevels(TPanel::TBevel::Lowered, TPanel::TBevel::None);
    checkBox(chkKeepFull, "chkKeepFull", "&Keep Full", {301, 229, 76, 17});
    checkBox(chkVerifyBox, "chkVerifyBox", "&Verify correct", {385, 229, 97, 17});
    NarrowToFit(chkMatchPartial, chkMatchPartial->text(),
                CheckBoxCaptionRoom(chkMatchPartial, chkKeepFull->x()));
    NarrowToFit(chkKeepFull, chkKeepFull->text(),
                CheckBoxCaptionRoom(chkKeepFull, chkVerifyBox->x()));
    NarrowToFit(chkVerifyBox, chkVerifyBox->text(), CheckBoxCaptionRoom(chkVerifyBox, width()));

    label("Label4", "Kanji 漢字:", 88, 8, lstKanj);
    label("Label5", "Pronunciation:", 192, 8, lstPron);
    label("Label7", "Meaning:", 336, 8, lstMean);
    label("Label1", "# To Study:", 8, 136, spnNumStudy);
    label("Label2", "Points:", 6, 237, pnlScore);
    label("Label3", "For updates and other cool apps check out:", 6, 289, Edit1, 238 - 6 - 3);
    // The start field stands under the button that deals from it; its edit has the focus.
    spnStart->setAccessibleName("Get From");
    for (TSpinEdit *spin : {spnStart, spnNumStudy})
        spin->Edit()->setAccessibleName(spin->accessibleName());

    const QList<QWidget *> tabOrder{spnStart, btnGetNext,      Button2,     Button3, spnNumStudy,
                                    lstKanj,  chkMatchPartial, lstMean,     lstPron, Edit1,
                                    Button4,  chkKeepFull,     chkVerifyBox};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    const auto on = [this](auto *sender, auto signal, void (TfrmVantoro::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunGuarded([&] { (this->*handler)(); }); });
    };
    on(btnGetNext, &QPushButton::clicked, &TfrmVantoro::btnGetNextClick);
    on(Button2, &QPushButton::clicked, &TfrmVantoro::Button2Click);
    on(Button3, &QPushButton::clicked, &TfrmVantoro::Button3Click);
    on(Button4, &QPushButton::clicked, &TfrmVantoro::Button4Click);
    on(lstKanj, &QListWidget::itemSelectionChanged, &TfrmVantoro::lstKanjClick);
    on(lstPron, &QListWidget::itemSelectionChanged, &TfrmVantoro::lstPronClick);
    on(lstMean, &QListWidget::itemSelectionChanged, &TfrmVantoro::lstMeanClick);
}

void TfrmVantoro::FormCreate()
{
    try {
        StartDir = CurrentDirectory();
        FStudySet->ClearRecords();
        LoadSettings();
        FStudySet->SetRecords(LoadKanjiList());
        ShowInfoMessage(StartupMessage());
        DealStudySet(false);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void TfrmVantoro::closeEvent(QCloseEvent *event)
{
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
    // The path is one argument of the exact bytes of the folder's name: no shell, so
    // nothing in the name can run, and no text conversion, which would lose a name that
    // is not UTF-8.
    std::string editor = FindProgram("notepad");
    if (editor.empty())
        editor = FindProgram("xdg-open");
    if (!editor.empty())
        StartDetached(editor, StartDir + KanjiListFileName);
}

bool TfrmVantoro::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Return press a focused button, as Space does, as on most desktops; a held
    // key presses it once.
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (button != nullptr && enter &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmVantoro::ShowSelected(QListWidget *list, TPanel *panel, const char *restingCaption)
{
    const int row = SelectedRow(list);
    if (row < 0) {
        panel->SetCaption(QString::fromUtf8(restingCaption));
        return;
    }
    const QListWidgetItem *item = list->item(row);
    const std::int32_t record = item->data(RecordRole).toInt();
    const TColumn column = list == lstKanj   ? TColumn::Kanji
                           : list == lstPron ? TColumn::Pronunciation
                                             : TColumn::Meaning;
    panel->SetCaption(item->text(), [this, record, column] {
        return LongRecordText(*FStudySet, record, column);
    });
}

void TfrmVantoro::lstKanjClick()
{
    CheckMatch();
    ShowSelected(lstKanj, pnlBigKanj, "Go Kanji!");
}

void TfrmVantoro::lstPronClick()
{
    CheckMatch();
    ShowSelected(lstPron, pnlBigPron, "はずかしくない！");
}

void TfrmVantoro::lstMeanClick()
{
    CheckMatch();
    ShowSelected(lstMean, pnlBigMean, "がんばれ！");
}

void TfrmVantoro::tmrBlinkTimer()
{
    CheckMatch();
}

TDealFields TfrmVantoro::DealFields() const
{
    return {{spnStart->Value(), spnStart->MinValue(), spnStart->MaxValue()},
            {spnNumStudy->Value(), spnNumStudy->MinValue(), spnNumStudy->MaxValue()}};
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
    TDealFields fields = DealFields();
    // A deal that fails keeps what it did before it failed: the fields it set and the
    // rows it dealt are shown, and then the error goes on to be reported.
    try {
        deal(fields);
    } catch (...) {
        ShowDealFields(fields);
        DrawColumns(true);
        throw;
    }
    ShowDealFields(fields);
    DrawColumns(true);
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

void TfrmVantoro::DealStudySet(bool random)
{
    Deal([this, random](TDealFields &fields) { FStudySet->DealStudySet(random, fields); });
}

void TfrmVantoro::DrawColumns(bool fresh)
{
    DrawColumn(lstKanj, TColumn::Kanji, fresh);
    DrawColumn(lstPron, TColumn::Pronunciation, fresh);
    DrawColumn(lstMean, TColumn::Meaning, fresh);
}

void TfrmVantoro::DrawColumn(QListWidget *list, TColumn column, bool fresh)
{
    const TSlotMap &map = FStudySet->Slots(column);
    const TFieldList &texts = FStudySet->FieldList(column);
    const TListEncoding encoding = FStudySet->Records().Encoding();
    const int rows = FStudySet->RowCount();
    // No drawing is a selection of the learner's: the column's handler must not run.
    const QSignalBlocker quietList(list);
    static_cast<TColumnList *>(list)->Redrawn();

    if (fresh) {
        list->clear();
        for (int row = 0; row < rows; ++row)
            list->addItem(new TRowItem(DisplayText(texts[map[row]], encoding), map[row]));
        return;
    }

    // The texts shown now, found by record after one sort: a shuffle or a refill moves
    // them to their new rows, and only a record that was not shown is decoded.
    const int shownRows = list->count();
    QList<QString> shown(shownRows);
    std::vector<std::pair<std::int32_t, int>> byRecord(static_cast<std::size_t>(shownRows));
    for (int row = 0; row < shownRows; ++row) {
        const auto *item = static_cast<const TRowItem *>(list->item(row));
        shown[row] = item->Text();
        byRecord[static_cast<std::size_t>(row)] = {item->Record(), row};
    }
    std::sort(byRecord.begin(), byRecord.end());
    list->clearSelection();
    list->setCurrentRow(-1);
    while (list->count() > rows)
        delete list->takeItem(list->count() - 1);
    while (list->count() < rows)
        list->addItem(new TRowItem(QString(), -1));
    if (rows == 0)
        return;
    for (int row = 0; row < rows; ++row) {
        const std::int32_t record = map[row];
        const auto known = std::lower_bound(byRecord.begin(), byRecord.end(),
                                            std::pair<std::int32_t, int>{record, INT_MIN});
        static_cast<TRowItem *>(list->item(row))
            ->Show(known != byRecord.end() && known->first == record
                       ? shown[known->second]
                       : DisplayText(texts[record], encoding),
                   record);
    }
    // One change notice for the whole column: the view then lays out and repaints once.
    QAbstractItemModel *model = list->model();
    emit model->dataChanged(model->index(0, 0), model->index(rows - 1, 0));
}

void TfrmVantoro::CheckMatch()
{
    if (CheckBusy)
        return;
    const TBusyGuard busy;

    TSelection selection;
    selection.Kanj = SelectedRow(lstKanj);
    if (selection.Kanj >= 0)
        selection.Pron = SelectedRow(lstPron);
    if (selection.Pron >= 0)
        selection.Mean = SelectedRow(lstMean);
    const TMatch match = JudgeMatch(*FStudySet, selection, chkMatchPartial->isChecked());

    if (match == TMatch::Full) {
        if (chkVerifyBox->isChecked())
            ShowInfoMessage(lstKanj->item(selection.Kanj)->text() + "\r\n" +
                            lstPron->item(selection.Pron)->text() + "\r\n" +
                            lstMean->item(selection.Mean)->text());
        TDealFields fields = DealFields();
        const bool fresh = FStudySet->TakeCard(selection, chkKeepFull->isChecked(), fields);
        ShowDealFields(fields);

        pnlScore->SetCaption(FromBytes(
            AdvanceScore(pnlScore->Caption().toStdString(), FStudySet->Records().Count())));
        pnlStatus->SetCaption(RestingStatus);
        for (TPanel *panel : {pnlBigKanj, pnlBigMean, pnlBigPron})
            Paint(panel, TPanelColor::ButtonFace);
        pnlBigKanj->SetCaption("Go Kanji!");
        pnlBigMean->SetCaption("がんばれ！");
        pnlBigPron->SetCaption("はずかしくない！");
        DrawColumns(fresh);
        return;
    }

    const TPanelColors colors =
        BlinkColors(match, {ColorOf(pnlBigKanj), ColorOf(pnlBigPron), ColorOf(pnlBigMean)});
    Paint(pnlBigKanj, colors.Kanj);
    Paint(pnlBigPron, colors.Pron);
    Paint(pnlBigMean, colors.Mean);
    pnlStatus->SetCaption(ShowsPair(match) ? "Two matched!" : RestingStatus);
}

#include "mainwindow.moc"
