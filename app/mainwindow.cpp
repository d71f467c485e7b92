#include "app/mainwindow.h"

#include "app/application.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "app/display.h"
#include "drill/matching.h"
#include "drill/studyset.h"
#include "studylist/errors.h"
#include "studylist/kanjilist.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <unistd.h>
#include <vector>

std::string StartDir;
bool CheckBusy = false;
TfrmVantoro *frmVantoro = nullptr;

namespace {

const QStringList GothicFamilies{"MS PGothic", "IPAPGothic", "Noto Sans CJK JP", "VL PGothic"};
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

// Each column shows its record's text in one role and keeps the record's index in this
// one, so a redraw can move the texts already shown instead of decoding them again.
constexpr int RecordRole = Qt::UserRole;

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
    setWindowTitle("Quorlin - Vantoro 0.9b");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    move(103, 81);
    resize(494, 310);
    setFont(PixelFont(GothicFamilies, 12));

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
    };
    const auto checkBox = [&](QCheckBox *&field, const char *name, const char *caption,
                              QRect where) {
        field = new QCheckBox(caption, this);
        place(field, name, where.x(), where.y(), where.width(), where.height());
    };
    const auto listBox = [&](QListWidget *&field, const char *name, QRect where) {
        field = new QListWidget(this);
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
    const auto label = [&](const char *name, const QString &caption, int left, int top,
                           int room = 0) {
        auto *text = new QLabel(caption, this);
        text->setObjectName(name);
        text->move(left, top);
        text->adjustSize();
        // A face wider than the original would run under the control beside the label:
        // narrow its glyphs just enough instead of cutting the text.
        if (room > 0 && text->width() > room) {
            QFont narrower = text->font();
            narrower.setStretch(std::max(50, room * 100 / text->width()));
            text->setFont(narrower);
            text->adjustSize();
        }
    };

    spnStart = new TSpinEdit(1, 350, 1, this);
    place(spnStart, "spnStart", 8, 104, 73, 21);
    button(btnGetNext, "btnGetNext", "Get &Next", {8, 8, 73, 25});
    button(Button2, "Button2", "Get &Random", {8, 40, 73, 25});
    button(Button3, "Button3", "Get &From:", {8, 72, 73, 25});
    spnNumStudy = new TSpinEdit(5, 350, 10, this);
    place(spnNumStudy, "spnNumStudy", 8, 152, 73, 21);
    panel(pnlScore, "pnlScore", "0/0", {6, 253, 73, 25});
    listBox(lstKanj, "lstKanj", {88, 24, 97, 153});
    checkBox(chkMatchPartial, "chkMatchPartial", "&Show partial match", {171, 229, 132, 17});
    listBox(lstMean, "lstMean", {336, 24, 153, 153});
    listBox(lstPron, "lstPron", {192, 24, 137, 153});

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
    pnlBigMean->setFont(PixelFont(GothicFamilies, 15));
    panel(pnlBigPron, "pnlBigPron", "はずかしくない！", {192, 183, 137, 37});
    pnlBigPron->setFont(PixelFont(GothicFamilies, 16, true));
    panel(pnlBigKanj, "pnlBigKanj", "Go Kanji!", {7, 183, 178, 37});
    pnlBigKanj->setFont(PixelFont(GothicFamilies, 27, true));
    for (TPanel *big : {pnlBigMean, pnlBigPron, pnlBigKanj})
        big->SetBevels(TPanel::TBevel::Lowered, TPanel::TBevel::None);
    checkBox(chkKeepFull, "chkKeepFull", "&Keep Full", {301, 229, 76, 17});
    checkBox(chkVerifyBox, "chkVerifyBox", "&Verify correct", {385, 229, 97, 17});

    label("Label4", "Kanji 漢字:", 88, 8);
    label("Label5", "Pronunciation:", 192, 8);
    label("Label7", "Meaning:", 336, 8);
    label("Label1", "# To Study:", 8, 136);
    label("Label2", "Points:", 6, 237);
    label("Label3", "For updates and other cool apps check out:", 6, 289, 238 - 6 - 3);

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
    // No shell: the path is one argument, so nothing in the folder's name can run.
    const QString path = QFile::decodeName(QByteArray::fromStdString(StartDir + KanjiListFileName));
    QString editor = QStandardPaths::findExecutable("notepad");
    if (editor.isEmpty())
        editor = QStandardPaths::findExecutable("xdg-open");
    if (!editor.isEmpty())
        QProcess::startDetached(editor, {path}, QDir::currentPath());
}

void TfrmVantoro::ShowSelected(QListWidget *list, TPanel *panel, const char *restingCaption)
{
    const int row = SelectedRow(list);
    panel->SetCaption(row >= 0 ? list->item(row)->text() : QString::fromUtf8(restingCaption));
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

void TfrmVantoro::btnGetNextClick()
{
    TDealFields fields = DealFields();
    FStudySet->GetNext(fields);
    ShowDealFields(fields);
    DrawColumns(true);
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
    TDealFields fields = DealFields();
    FStudySet->DealStudySet(random, fields);
    ShowDealFields(fields);
    DrawColumns(true);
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
    const TRecordSet &records = FStudySet->Records();
    const int rows = FStudySet->RowCount();
    // No drawing is a selection of the learner's: the column's handler must not run.
    const QSignalBlocker quietList(list);

    if (fresh) {
        list->clear();
        for (int row = 0; row < rows; ++row) {
            auto *item = new QListWidgetItem(
                DisplayText(records.Text(map[row], column), records.Encoding()));
            item->setData(RecordRole, map[row]);
            list->addItem(item);
        }
        return;
    }

    QHash<std::int32_t, QVariant> shown;
    shown.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        shown.insert(item->data(RecordRole).toInt(), item->data(Qt::DisplayRole));
    }
    list->clearSelection();
    list->setCurrentRow(-1);
    while (list->count() > rows)
        delete list->takeItem(list->count() - 1);
    while (list->count() < rows)
        list->addItem(new QListWidgetItem);
    if (rows == 0)
        return;
    // One change notice for the whole column instead of one a row: the view then lays
    // out and repaints once.
    QAbstractItemModel *model = list->model();
    {
        const QSignalBlocker quietModel(model);
        for (int row = 0; row < rows; ++row) {
            QListWidgetItem *item = list->item(row);
            const std::int32_t record = map[row];
            const auto known = shown.constFind(record);
            item->setData(Qt::DisplayRole,
                          known != shown.constEnd()
                              ? *known
                              : QVariant(DisplayText(records.Text(record, column),
                                                     records.Encoding())));
            item->setData(RecordRole, record);
        }
    }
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

        pnlScore->SetCaption(FromBytes(AdvanceScore(pnlScore->Caption().toStdString(),
                                                    FStudySet->Records().Count())));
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
