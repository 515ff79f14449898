// TfrmConfiguration: construction, the pages' layout and shape, the toolbar,
// Save and Cancel, the codec arrows, the check boxes and change tracking,
// the diagnostic, the web-site link and dragging; the window on demand.
#include "untConfiguration.h"
#include "untConfigurationTables.h"

#include "untMessage.h"
#include "untSkin.h"
#include "untTranslate.h"
#include "untVariables.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace ConfigurationTables;

namespace {

// A widget that several of these rules match takes the later one when they are equally specific,
// so the order of the toolbar rules matters: a checked button under the pointer shows the hover
// colour, and one with the focus adds its border to either. The bold title of a group box hangs on
// its dynamic property inUse; code that changes the property on a visible box has to have the
// style applied again.
const char *const kStyleSheet = R"(
TfrmConfiguration { background: rgb(235, 236, 237); }
TfrmConfiguration QWidget { font-family: "Tahoma", "DejaVu Sans", sans-serif; font-size: 11px; }
TfrmConfiguration QLabel#lblConfigurations {
    font-family: "Open Sans", sans-serif; font-size: 16px; color: rgb(85, 85, 85);
}
TfrmConfiguration QGroupBox[inUse="true"] { font-weight: bold; }
TfrmConfiguration QLineEdit, TfrmConfiguration QListWidget, TfrmConfiguration QComboBox {
    background: white; color: black;
}
TfrmConfiguration QLineEdit:disabled, TfrmConfiguration QComboBox:disabled { background: rgb(240, 240, 240); color: gray; }
TfrmConfiguration QToolButton { border: none; padding: 0; }
TfrmConfiguration QToolButton:checked { background: rgb(214, 220, 228); border-radius: 4px; }
TfrmConfiguration QToolButton:hover { background: rgb(224, 228, 234); border-radius: 4px; }
TfrmConfiguration QToolButton:focus { border: 1px solid #4285f4; border-radius: 4px; }
)";

}  // namespace


// The two function members start out with the desktop's own browser and file dialog, and the
// handlers below go through them alone. The file chooser captures this, so it must not be called
// after the window is gone.
TfrmConfiguration::TfrmConfiguration(QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint),
      m_fnOpenUrl([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      m_fnChooseFile([this](const QString &sCaption, const QString &sStart) {
          // The part after ";;" is a second filter that matches any file, for certificates with an
          // unusual extension. A cancelled dialog returns an empty string, which cmdCAFileClick
          // takes as "keep the present file".
          return QFileDialog::getOpenFileName(this, sCaption, sStart,
                                              Msg(TXT_CFG_CA_FILTER) + QStringLiteral(";;*"));
      })
{
    setObjectName(QStringLiteral("frmConfiguration"));
    setModal(true);
    setStyleSheet(QLatin1String(kStyleSheet));
    CreateControls();
}

TfrmConfiguration::~TfrmConfiguration() = default;

int TfrmConfiguration::ShowModal(TValidate &controller)
{
    // Runs before each exec(), since the same window may be opened many times. The value returned
    // is the one handed to done(): myModalResult after a save, CONFIG_RESULT_CANCEL otherwise.
    FormShow(controller);
    return exec();
}

// ---- Layout -----------------------------------------------------------------------

void TfrmConfiguration::LayOutPages()
{
    const int nToolbarTop = kTopPanelHeight;
    const int nToolbarWidth = PAGE_COUNT * kToolButtonWidth;
    // With a toolbar 400 wide the pages are 396 and the window 401, which leaves a margin of 2 on
    // the left and 3 on the right.
    const int nPageWidth = nToolbarWidth - 4;
    // The account page's group sets the height of the group on every page, so its contents must be
    // in place before this runs, and a group that needs more room elsewhere gets none.
    const int nGroupHeight = m_vPageGroup[PAGE_ACCOUNT]->sizeHint().height();
    const int nPageHeight = nGroupHeight + kPageGroupTop + kButtonHeight + 52;
    const int nWindowWidth = nPageWidth + 5;
    // The buttons start 15 below the group, so of the 52 added to the page height, less the 19
    // taken off here, 18 pixels remain between a button of kButtonHeight and the window's lower
    // edge.
    const int nWindowHeight = nToolbarTop + kToolButtonHeight + nPageHeight - 19;

    setFixedSize(nWindowWidth, nWindowHeight);
    m_ppnlTop->setGeometry(0, 0, nWindowWidth, kTopPanelHeight);
    m_plblConfigurations->setGeometry(10, 0, nWindowWidth - 210, kTopPanelHeight);
    m_pimgConfigLogo->move(nWindowWidth - 8 - m_pimgConfigLogo->width(),
                           (kTopPanelHeight - m_pimgConfigLogo->height()) / 2);
    m_ptbrConfiguration->move(0, nToolbarTop);
    // The page control starts inside the toolbar by the height of the tab row
    // it does not draw; its pages begin right under the toolbar.
    const int nControlTop = nToolbarTop + kToolButtonHeight - kHiddenTabRow;
    // The height of the tab row cancels out in the top position, but it still shortens the pages.
    m_ppgcConfiguration->setGeometry(2, nControlTop + kHiddenTabRow, nPageWidth, nPageHeight - kHiddenTabRow);

    const int nBelowGroup = kPageGroupTop + nGroupHeight;
    for (int i = 0; i < PAGE_COUNT; ++i) {
        m_vPageGroup[i]->setGeometry(10, kPageGroupTop, nPageWidth - 20, nGroupHeight);
        // Cancel goes first, because Save takes its place from Cancel's x().
        m_vCancel[i]->move(nPageWidth - 10 - kButtonWidth, nBelowGroup + 15);
        m_vSave[i]->move(m_vCancel[i]->x() - 10 - kButtonWidth, nBelowGroup + 15);
        m_vWebSite[i]->adjustSize();
        m_vWebSite[i]->move(10, nBelowGroup + 23);
    }
}

void TfrmConfiguration::ApplyShape()
{
    // Works from the present rect(), so the window needs its final size first and a new mask after
    // any change of size. The constant is the full width of the corner's ellipse; addRoundedRect
    // wants the radius, hence the half.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// ---- Pages ------------------------------------------------------------------------

void TfrmConfiguration::SelectPage(TConfigPage_OPT tPage)
{
    // A page outside the range is ignored. The page stack and the toolbar buttons share one index,
    // so both must be filled in the order of the enumeration; ActivePage relies on the same order.
    if (tPage < 0 || tPage >= PAGE_COUNT)
        return;
    m_ppgcConfiguration->setCurrentIndex(tPage);
    m_vToolButton[tPage]->setChecked(true);
}

TConfigPage_OPT TfrmConfiguration::ActivePage() const
{
    return static_cast<TConfigPage_OPT>(m_ppgcConfiguration->currentIndex());
}

// ---- Save and Cancel ---------------------------------------------------------------

void TfrmConfiguration::cmdAccountSaveClick()
{
    try {
        const TConfigurationForm form = ReadForm();
        // A result here means that a check failed: the window stays open with the user's entries.
        // Only an empty result leads on to done(). An exception must not escape into Qt's event
        // loop, so it closes the window as a cancel.
        if (const std::optional<TConfigurationCheck> check = ApplyConfigurationForm(form)) {
            ShowCheckFailure(*check);
            return;
        }
        // A warning only: the choice is the user's, and the save goes through.
        if (VoiceKeysTravelInClear(form, MyAppInfo.bUsingMainProxy))
            ShowMessageBox(MB_KIND_WARNING, Msg(MSG_2009));
        done(myModalResult);
    } catch (...) {
        done(CONFIG_RESULT_CANCEL);
    }
}

void TfrmConfiguration::ShowCheckFailure(const TConfigurationCheck &check)
{
    ShowMessageBox(MB_KIND_ERROR, check.Text());
    // The page comes to the front before the focus is set, as a control on a hidden page cannot
    // show it. The control is looked up by object name; if none is found, the page alone is
    // selected.
    SelectPage(check.tPage);
    if (auto *pFocus = findChild<QWidget *>(check.sFocus))
        pFocus->setFocus(Qt::OtherFocusReason);
}

void TfrmConfiguration::cmdAccountCancelClick()
{
    done(CONFIG_RESULT_CANCEL);
}

// Escape ends up here too. Going through Cancel gives the caller CONFIG_RESULT_CANCEL instead of
// QDialog's own code.
void TfrmConfiguration::reject()
{
    cmdAccountCancelClick();
}

// ---- Codecs, check boxes, change tracking ------------------------------------------

void TfrmConfiguration::MoveCodecBetween(QListWidget *pFrom, QListWidget *pTo)
{
    const QList<QListWidgetItem *> vSelected = pFrom->selectedItems();
    if (vSelected.isEmpty())
        return;
    // The form serves as a working copy: the move is made in its two string lists, and only these
    // are written back. The list widget's row is used as the index into the string list, so both
    // must keep the same order. Just the first selected codec moves, and a refused move neither
    // redraws the lists nor counts as a change.
    TConfigurationForm form = ReadForm();
    const bool bAdding = pFrom == m_plstCodecAvailable && pTo == m_plstCodecSelected;
    QStringList &vFrom = bAdding ? form.vCodecAvailable : form.vCodecSelected;
    QStringList &vTo = bAdding ? form.vCodecSelected : form.vCodecAvailable;
    if (!MoveCodec(vFrom, vTo, pFrom->row(vSelected[0])))
        return;
    SetCodecLists(form.vCodecSelected, form.vCodecAvailable);
    genericComponentChange();
}

void TfrmConfiguration::cmdCodecAddClick()
{
    MoveCodecBetween(m_plstCodecAvailable, m_plstCodecSelected);
}

void TfrmConfiguration::cmdCodecDelClick()
{
    MoveCodecBetween(m_plstCodecSelected, m_plstCodecAvailable);
}

void TfrmConfiguration::cmdCAFileClick()
{
    if (!m_fnChooseFile)
        return;
    const QString sCurrent = m_ptxtCAFile->text().trimmed();
    // For "/home/user/ca.pem" the dialog opens in "/home/user"; a relative path is resolved
    // against the working directory.
    const QString sStart = sCurrent.isEmpty() ? QStringLiteral("/etc/ssl/certs") : QFileInfo(sCurrent).absolutePath();
    const QString sChosen = m_fnChooseFile(Msg(TXT_CFG_CA_CHOOSE), sStart);
    if (!sChosen.isEmpty())
        m_ptxtCAFile->setText(sChosen);  // a change, as typing it would be
}

void TfrmConfiguration::chkSIPProxy2Click()
{
    EnableByChecks();
    genericComponentChange();
}

void TfrmConfiguration::chkCatchTelURLRequestClick()
{
    EnableByChecks();
    genericComponentChange();
}

void TfrmConfiguration::chkIntegratorEnabledClick()
{
    EnableByChecks();
    genericComponentChange();
}

void TfrmConfiguration::genericComponentChange()
{
    // The new result is worked out from the current one, so what Save returns depends on the whole
    // run of changes since the window opened. Clicks on audio devices follow a rule of their own,
    // below.
    myModalResult = ResultAfterChange(myModalResult);
}

void TfrmConfiguration::audioComponentChange()
{
    myModalResult = ResultAfterDeviceClick(myModalResult);
}

// ---- Diagnostic, link, dragging ------------------------------------------------------

void TfrmConfiguration::grpIntegratorDblClick()
{
    const std::optional<QString> sBalloon = IntegratorDoubleClick(mySNCount, MyAppInfo.nCountSIPMsgNotify);
    if (sBalloon && m_pController != nullptr)
        m_pController->ShowTrayIconMessage(MSG_TRAYINFO, *sBalloon, 5);
}

void TfrmConfiguration::lnkAccountWebSiteClick()
{
    if (m_fnOpenUrl)
        m_fnOpenUrl(QUrl(QString::fromLatin1(MAKER_WEBSITE_URL)));
}

bool TfrmConfiguration::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pgrpIntegrator) {
        if (pEvent->type() == QEvent::MouseButtonDblClick)
            grpIntegratorDblClick();
        // The double click is only observed; returning false lets the group box handle it as
        // usual.
        return false;
    }
    if (pWatched == this && pEvent->type() == QEvent::MouseButtonPress) {
        // Only the bare background drags, not a press handed up by a control.
        const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
        // A press turned away here never reaches m_Drag, so it starts no drag. Moves and releases
        // are not tested for position, because a running drag must go on wherever the pointer is.
        if (childAt(pMouse->position().toPoint()) != nullptr)
            return false;
    }
    return HandleDragEvent(pEvent) || QDialog::eventFilter(pWatched, pEvent);
}

bool TfrmConfiguration::HandleDragEvent(QEvent *pEvent)
{
    const TWindowDrag::TStep tStep = m_Drag.Handle(pEvent);
    // DRAG_LET_GO is left out on purpose of the consumed steps: a release that ends no following
    // drag still goes to the widget, as do events that are no part of a drag.
    return tStep == TWindowDrag::DRAG_STARTED || tStep == TWindowDrag::DRAG_MOVED
           || tStep == TWindowDrag::DRAG_ENDED;
}

TConfigurationOnDemand::TConfigurationOnDemand() = default;
// Defined where TfrmConfiguration is a complete type, which the owning pointer needs in order to
// delete the window.
TConfigurationOnDemand::~TConfigurationOnDemand() = default;

int TConfigurationOnDemand::ShowModal(TValidate &controller)
{
    // Built at the first call and kept for the later ones, so widgets and members outlive a closed
    // dialog and anything that must be fresh has to be set in FormShow. The window has no parent;
    // this object owns it.
    if (!m_pWindow)
        m_pWindow = std::make_unique<TfrmConfiguration>();
    return m_pWindow->ShowModal(controller);
}
