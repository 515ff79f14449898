/*
 * Builds and runs the call-history panel: the constructor makes the tool bar and an empty scroll
 * list, RebuildCallHistory fills the list from the shared MyVaxSIPInfo, and a click on an item
 * hands that entry's number to the dial function. One item stands for one index of the history
 * array; it is built when that index first holds a call and is afterwards refilled or hidden. The
 * index travels as a widget property from CreateItem to eventFilter and on to
 * pnlCallHistoryListClick. SetWindowLanguage takes the list's bounds from the panel's size, so the
 * panel needs its geometry first.
 */
#include "untSlideForm.h"

#include "untImageList.h"
#include "untPlainText.h"
#include "untSlideFormRules.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kToolBarWidth = 245;
constexpr int kToolBarHeight = 80;
constexpr int kButtonWidth = 77;
constexpr int kListGap = 11;         // between the tool bar and the list, and below the list
constexpr int kListRightGap = 7;
constexpr int kFirstLineTop = 14;
constexpr int kSecondLineLeft = 32;
constexpr int kSecondLineTop = 38;
constexpr int kIconSize = 16;
constexpr char kTagProperty[] = "tag";  // the history entry an item control belongs to

// Qt fills a child widget with the palette's Window colour only when autoFillBackground is on, so
// the two are set together. QColor::fromRgb ignores the alpha byte.
void Paint(QWidget *pWidget, QRgb colour)
{
    QPalette palette = pWidget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(colour));
    pWidget->setPalette(palette);
    pWidget->setAutoFillBackground(true);
}

QFont HistoryFont(int nPoints, bool bBold)
{
    QFont font(QStringLiteral("Open Sans"));
    font.setPointSize(nPoints);
    font.setBold(bBold);
    return font;
}

}  // namespace

// The panel keeps a reference to imlImages16x16 and draws from it at each rebuild, so that list
// must outlive the panel; imlImages60x60 is needed only while the tool bar is made.
TfrmSlideFormLeft::TfrmSlideFormLeft(QWidget *pOwner, const TImageList &imlImages60x60,
                                     const TImageList &imlImages16x16, TDialFunction fnDial)
    : QWidget(pOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_imlImages16x16(imlImages16x16), m_fnDial(std::move(fnDial))
{
    setObjectName(QStringLiteral("frmSlideFormLeft"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    Paint(this, kColour);
    CreateToolBar(imlImages60x60);
    CreateList();
}

void TfrmSlideFormLeft::CreateToolBar(const TImageList &imlImages60x60)
{
    m_ptbrLeftBar = new QWidget(this);
    m_ptbrLeftBar->setObjectName(QStringLiteral("tbrLeftBar"));
    m_ptbrLeftBar->setGeometry(0, 0, kToolBarWidth, kToolBarHeight);
    m_ptbrLeftBar->setAttribute(Qt::WA_StyledBackground);

    m_pcmdCallHistory = new QToolButton(m_ptbrLeftBar);
    m_pcmdCallHistory->setObjectName(QStringLiteral("cmdCallHistory"));
    m_pcmdCallHistory->setGeometry(0, 0, kButtonWidth, kToolBarHeight);
    m_pcmdCallHistory->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_pcmdCallHistory->setIconSize(imlImages60x60.Size());
    m_pcmdCallHistory->setIcon(QIcon(imlImages60x60.Picture(PIC_imgHistory)));
    m_pcmdCallHistory->setCheckable(true);
    m_pcmdCallHistory->setChecked(true);  // drawn marked; the button has no action
    // With mouse events passing through and no focus, no click can toggle the checkable button, so
    // its mark stays on.
    m_pcmdCallHistory->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pcmdCallHistory->setFocusPolicy(Qt::NoFocus);
}

void TfrmSlideFormLeft::CreateList()
{
    m_pnlCallHistoryList = new QScrollArea(this);
    m_pnlCallHistoryList->setObjectName(QStringLiteral("pnlCallHistoryList"));
    m_pnlCallHistoryList->setFrameShape(QFrame::NoFrame);
    m_pnlCallHistoryList->setFocusPolicy(Qt::NoFocus);
    m_pnlCallHistoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pnlCallHistoryList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pnlCallHistoryList->verticalScrollBar()->setTracking(true);
    m_pnlCallHistoryList->setWidgetResizable(true);
    auto *pItems = new QWidget;
    pItems->setObjectName(QStringLiteral("pnlCallHistoryListItems"));
    Paint(pItems, kColour);
    m_pItemLayout = new QVBoxLayout(pItems);
    m_pItemLayout->setContentsMargins(0, 0, 0, 0);
    m_pItemLayout->setSpacing(0);
    m_pItemLayout->addStretch(1);  // items stand at the top, the empty list below them
    m_pnlCallHistoryList->setWidget(pItems);
    // Repaint the whole list after every scroll.
    connect(m_pnlCallHistoryList->verticalScrollBar(), &QScrollBar::valueChanged,
            m_pnlCallHistoryList->viewport(), qOverload<>(&QWidget::update));
}

// Item separators are sized from this width. Without a parent it is worked back from the panel's
// own width, which is taken to be kSlidePanelNarrowing less than the main window's.
int TfrmSlideFormLeft::MainWindowWidth() const
{
    return parentWidget() != nullptr ? parentWidget()->width() : width() + kSlidePanelNarrowing;
}

void TfrmSlideFormLeft::SetWindowLanguage()
{
    try {
        Paint(this, kColour);
        m_pcmdCallHistory->setText(Msg(TXT_HISTORY));
        Paint(m_pnlCallHistoryList, kColour);
        // The tool bar stands at 0 and is 80 high, so nTop is 91; a panel 500 high leaves the list
        // 500 - 91 - 11 = 398.
        const int nTop = m_ptbrLeftBar->y() + m_ptbrLeftBar->height() + kListGap;
        m_pnlCallHistoryList->setGeometry(m_ptbrLeftBar->x(), nTop, width() - kListRightGap,
                                          height() - nTop - kListGap);
        // Set last, so a failure above leaves ListLaidOut() false and the next opening of the
        // panel tries again.
        m_bListLaidOut = true;
    } catch (...) {
        // the list keeps its former bounds
    }
}

// ---- The list ---------------------------------------------------------------

QWidget *TfrmSlideFormLeft::pnlCallHistoryMain(int nIndex) const
{
    if (nIndex < 0 || nIndex >= CALL_HISTORY_SIZE)
        return nullptr;
    // A hidden item belongs to an entry that once held a call and is now CALL_NONE, so it counts
    // as not listed. isHidden looks at the item's own state, so a closed panel does not make its
    // items seem absent.
    QWidget *pMain = m_vItems[static_cast<std::size_t>(nIndex)].pnlCallHistoryMain;
    return pMain != nullptr && !pMain->isHidden() ? pMain : nullptr;
}

bool TfrmSlideFormLeft::RebuildCallHistory()
{
    bool bBuilt = false;
    try {
        // Hidden while it is rebuilt, so that no half-built list is ever drawn.
        m_pnlCallHistoryList->hide();
        m_pnlCallHistoryList->verticalScrollBar()->setValue(0);
        MyWindowComponentInfo.nCallHistoryTotal = 0;
        // The loop visits empty entries too, so that an item whose entry was cleared is hidden
        // instead of keeping its old text. The total was reset above and grows after each filled
        // item; if an exception ends the loop, it holds the number reached.
        for (int k = CALL_HISTORY_SIZE - 1; k >= 0; --k) {
            const TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[static_cast<std::size_t>(k)];
            if (entry.tCallDirection == CALL_NONE) {
                if (QWidget *pMain = m_vItems[static_cast<std::size_t>(k)].pnlCallHistoryMain)
                    pMain->hide();
                continue;
            }
            FillItem(Item(k), entry);
            ++MyWindowComponentInfo.nCallHistoryTotal;
        }
        bBuilt = true;
    } catch (...) {
        // the list is shown as far as it got
    }
    m_pnlCallHistoryList->show();
    return bBuilt;
}

TfrmSlideFormLeft::TItem &TfrmSlideFormLeft::Item(int nIndex)
{
    TItem &item = m_vItems[static_cast<std::size_t>(nIndex)];
    if (item.pnlCallHistoryMain == nullptr)
        CreateItem(nIndex, item);
    return item;
}

void TfrmSlideFormLeft::CreateItem(int nIndex, TItem &item)
{
    auto *pMain = new QWidget;
    pMain->setObjectName(QStringLiteral("pnlCallHistoryMain[%1]").arg(nIndex));
    pMain->setFixedHeight(kItemHeight);
    Paint(pMain, kColour);

    auto *pSeparator = new QWidget(pMain);
    pSeparator->setObjectName(QStringLiteral("pnlCallHistorySeparator[%1]").arg(nIndex));
    pSeparator->setGeometry(kHistoryItemMargin, kItemHeight - 2, HistorySeparatorWidth(MainWindowWidth()), 1);
    Paint(pSeparator, kSeparatorColour);

    auto label = [pMain, nIndex](const char *pName, QPoint position, const QFont &font) {
        auto *pLabel = new QLabel(pMain);
        pLabel->setObjectName(QStringLiteral("%1[%2]").arg(QLatin1String(pName)).arg(nIndex));
        pLabel->move(position);
        pLabel->setFont(font);
        pLabel->setTextFormat(Qt::PlainText);  // a caller's name is shown literally
        QPalette palette = pLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        pLabel->setPalette(palette);
        return pLabel;
    };
    QLabel *pFirst = label("lblCallHistoryFirstLine", QPoint(kHistoryItemMargin, kFirstLineTop),
                           HistoryFont(10, true));
    QLabel *pSecond = label("lblCallHistorySecondLine", QPoint(kSecondLineLeft, kSecondLineTop),
                            HistoryFont(8, false));
    QLabel *pDirection = label("imgCallHistoryCallDirection", QPoint(kHistoryItemMargin, kSecondLineTop - 1),
                               QFont());
    pDirection->resize(kIconSize, kIconSize);
    pDirection->setAttribute(Qt::WA_TranslucentBackground);

    // Every control of the item clicks as the item.
    for (QWidget *pControl : {pMain, pSeparator, static_cast<QWidget *>(pFirst), static_cast<QWidget *>(pSecond),
                              static_cast<QWidget *>(pDirection)}) {
        pControl->setProperty(kTagProperty, nIndex);
        pControl->installEventFilter(this);
    }
    // The struct is filled in one step once all five controls exist, because Item() takes a
    // non-null main panel as the sign that the item is built.
    item = TItem{pMain, pSeparator, pFirst, pSecond, pDirection};

    // Newer entries stand above older ones.
    int nPosition = 0;
    // Counts the built items with a lower index, hidden ones included, since these keep their
    // place in the layout. With items 0 and 3 built, item 2 counts one and goes in at position 1,
    // between them; the stretch stays last.
    for (int k = 0; k < nIndex; ++k)
        if (m_vItems[static_cast<std::size_t>(k)].pnlCallHistoryMain != nullptr)
            ++nPosition;
    m_pItemLayout->insertWidget(nPosition, pMain);
}

void TfrmSlideFormLeft::FillItem(TItem &item, const TCallHistoryInfo &entry)
{
    const TCallHistoryItemText text =
        CallHistoryItemText(entry, item.pnlCallHistorySeparator->width(), QLocale());
    item.lblCallHistoryFirstLine->setText(text.sFirstLine);
    item.lblCallHistoryFirstLine->setToolTip(PlainToolTip(text.sFirstLineHint));
    // The labels are placed by hand, not by a layout, so they must be resized after each new text;
    // otherwise a longer name would be cut off at the old width.
    item.lblCallHistoryFirstLine->adjustSize();
    item.lblCallHistorySecondLine->setText(text.sSecondLine);
    item.lblCallHistorySecondLine->setToolTip(PlainToolTip(text.sSecondLineHint));
    item.lblCallHistorySecondLine->adjustSize();
    item.imgCallHistoryCallDirection->setPixmap(m_imlImages16x16.Picture(text.nDirectionPicture));
    item.imgCallHistoryCallDirection->setToolTip(PlainToolTip(text.sDirectionHint));
    // A screen reader reads the whole call as one line: who, which way, when and how long.
    item.pnlCallHistoryMain->setAccessibleName(
        QStringList{text.sFirstLineHint, text.sDirectionHint, text.sSecondLine}.join(QStringLiteral(", ")));
    item.pnlCallHistoryMain->show();
}

// ---- Clicks -----------------------------------------------------------------

bool TfrmSlideFormLeft::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // A double click on a call dials it once, as one click does.
    if (pEvent->type() == QEvent::MouseButtonPress)
        m_bSecondOfDoubleClick = false;
    // Qt reports a double click as press, release, double click, release: the second press arrives
    // as the double-click event. The first release dials, and the flag set here makes the second
    // one end without dialling.
    if (pEvent->type() == QEvent::MouseButtonDblClick && pWatched->property(kTagProperty).isValid())
        m_bSecondOfDoubleClick = true;
    if (pEvent->type() == QEvent::MouseButtonRelease) {
        const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
        const auto *pControl = qobject_cast<QWidget *>(pWatched);
        const QVariant tag = pWatched->property(kTagProperty);
        if (std::exchange(m_bSecondOfDoubleClick, false) && tag.isValid())
            return true;
        // Only a left release inside the control counts, so dragging off the item before letting
        // go cancels the click. Returning true also ends the event here; otherwise a label's
        // release would go on to its item panel, which has the same filter, and dial again.
        if (pMouse->button() == Qt::LeftButton && pControl != nullptr && tag.isValid()
            && pControl->rect().contains(pMouse->position().toPoint())) {
            pnlCallHistoryListClick(tag.toInt());
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void TfrmSlideFormLeft::pnlCallHistoryListClick(int nIndex)
{
    try {
        if (nIndex < 0 || nIndex >= CALL_HISTORY_SIZE || !m_fnDial)
            return;
        // The number comes from the history as it stands at the moment of the click, not from the
        // item's text, which may be shortened or formatted for display.
        m_fnDial(KeepDialChars(MyVaxSIPInfo.tCallHistory[static_cast<std::size_t>(nIndex)].sNumber));
    } catch (...) {
        // the click ends silently
    }
}

void TfrmSlideFormLeft::closeEvent(QCloseEvent *pEvent)
{
    pEvent->ignore();  // the panel lives as long as the phone
}
