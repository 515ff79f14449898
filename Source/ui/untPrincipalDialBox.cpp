// The dial box and the keyboard. The box never edits its own text: every
// character goes through the window's key handlers into sDigits, which is
// then shown in the box. Caret keys and the mouse move the caret as usual.
#include "untPrincipal.h"

#include "TPictureKey.h"
#include "untTranslate.h"
#include "untValidate.h"
#include "untVariables.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

constexpr int kBoxRows = 10;

// Keys the box handles itself: they only move the caret and the selection.
bool IsCaretKey(int nKey)
{
    switch (nKey) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Keys of the drop-down of recent numbers: Alt+Down and F4 open it, Up and
// Down walk it (the chosen number becomes the typed one).
bool IsDropDownKey(int nKey)
{
    return nKey == Qt::Key_Up || nKey == Qt::Key_Down || nKey == Qt::Key_F4;
}

// Focus that comes and goes with the whole window or a drop-down is not the
// box's own entry or exit.
bool IsOwnFocusChange(const QEvent *pEvent)
{
    const auto reason = static_cast<const QFocusEvent *>(pEvent)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

void TfrmPrincipal::CreateDialBox()
{
    m_pcboNumber = new QComboBox(this);
    m_pcboNumber->setObjectName(QStringLiteral("cboNumber"));
    m_pcboNumber->setEditable(true);
    m_pcboNumber->setGeometry(8, 213, 293, 26);
    m_pcboNumber->setInsertPolicy(QComboBox::NoInsert);
    m_pcboNumber->setCompleter(nullptr);
    m_pcboNumber->setMaxVisibleItems(kBoxRows);
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(16);
    m_pcboNumber->setFont(font);
    QLineEdit *pEdit = m_pcboNumber->lineEdit();
    // No length limit on the edit itself: typing never reaches it, and the
    // typed number may grow to one character more than can be typed.
    pEdit->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    pEdit->setContextMenuPolicy(Qt::NoContextMenu);  // no paste around the rules
    pEdit->setAcceptDrops(false);
    pEdit->setDragEnabled(false);
    pEdit->installEventFilter(this);
    m_pcboNumber->installEventFilter(this);
    connect(m_pcboNumber, &QComboBox::activated, this, [this] { cboNumberSelect(); });
}

// ---- What the controller writes and reads --------------------------------------------------

QString TfrmPrincipal::cboNumberText() const
{
    return m_pcboNumber->currentText();
}

void TfrmPrincipal::SetcboNumberText(const QString &sText)
{
    ShowBoxText(sText);
}

void TfrmPrincipal::SetcboNumberItems(const QStringList &vItems)
{
    QLineEdit *pEdit = m_pcboNumber->lineEdit();
    const QString sText = pEdit->text();
    const int nCaret = pEdit->cursorPosition();
    m_pcboNumber->clear();
    m_pcboNumber->addItems(vItems);
    // No item is current: Down from the typed number goes to the newest one.
    m_pcboNumber->setCurrentIndex(-1);
    ShowBoxText(sText);
    pEdit->setCursorPosition(nCaret);
}

// ---- The box ------------------------------------------------------------------------------

TDialBoxView TfrmPrincipal::BoxView() const
{
    const QLineEdit *pEdit = m_pcboNumber->lineEdit();
    TDialBoxView view;
    view.sText = pEdit->text();
    view.nSelLength = static_cast<int>(pEdit->selectedText().size());
    view.nCaret = view.nSelLength > 0 ? pEdit->selectionStart() : pEdit->cursorPosition();
    view.bPlaceholder = IsDialPlaceholder(view.sText);
    return view;
}

void TfrmPrincipal::ShowBoxText(const QString &sText)
{
    QLineEdit *pEdit = m_pcboNumber->lineEdit();
    const bool bPlaceholder = IsDialPlaceholder(sText) && !sText.isEmpty();
    // A placeholder reads as a hint, not as a number.
    pEdit->setStyleSheet(bPlaceholder ? QStringLiteral("color: #8a96a3;") : QString());
    pEdit->setText(sText);
    pEdit->setCursorPosition(0);
}

void TfrmPrincipal::ShowDigits(int nCaret)
{
    const QString &sDigits = MyWindowComponentInfo.sDigits;
    ShowBoxText(sDigits.isEmpty() ? EmptyBoxText(MyVaxSIPInfo.tTransferState) : sDigits);
    try {
        if (nCaret >= 0)
            m_pcboNumber->lineEdit()->setCursorPosition(nCaret);
    } catch (...) {
    }
}

void TfrmPrincipal::FocusDialBoxAtEnd()
{
    m_pcboNumber->setFocus(Qt::OtherFocusReason);
    // The focus event comes only to an active window; the rule runs anyway.
    if (!MyWindowComponentInfo.bIsFocusedcboNumber)
        cboNumberEnter();
    m_pcboNumber->lineEdit()->end(false);
}

void TfrmPrincipal::cboNumberEnter()
{
    try {
        MyWindowComponentInfo.bIsFocusedcboNumber = true;
        if (IsDialPlaceholder(m_pcboNumber->lineEdit()->text())) {
            ShowBoxText(QString());
            MyWindowComponentInfo.sDigits.clear();
        }
        m_Controller.ChangeTransferBetweenSendAbort();
    } catch (...) {
    }
}

void TfrmPrincipal::cboNumberClick()
{
    cboNumberEnter();
}

void TfrmPrincipal::cboNumberExit()
{
    try {
        MyWindowComponentInfo.bIsFocusedcboNumber = false;
        if (m_pcboNumber->lineEdit()->text().isEmpty()) {
            ShowBoxText(EmptyBoxText(MyVaxSIPInfo.tTransferState));
            MyWindowComponentInfo.sDigits.clear();
        }
        m_Controller.ChangeTransferBetweenSendAbort();
    } catch (...) {
    }
}

void TfrmPrincipal::cboNumberSelect()
{
    try {
        MyWindowComponentInfo.sDigits = m_pcboNumber->currentText();
        ShowBoxText(MyWindowComponentInfo.sDigits);
        m_pcboNumber->lineEdit()->end(false);
    } catch (...) {
    }
}

void TfrmPrincipal::AddDialDigit(QChar c)
{
    try {
        const TDialEdit edit = AddDialDigitEdit(MyWindowComponentInfo.sDigits, BoxView(), c);
        if (!edit.bApplied)
            return;
        MyWindowComponentInfo.sDigits = edit.sDigits;
        ShowDigits(edit.nCaret);
        m_Controller.ChangeTransferBetweenSendAbort();
        m_Controller.SendDigit(QString(c));  // DTMF during a call; nothing otherwise
    } catch (...) {
    }
}

// ---- The clear key -------------------------------------------------------------------------

bool TfrmPrincipal::MissedCallNoticeShown() const
{
    return m_plblStatus->text()
           == MyConfigInfo.sUserName + QStringLiteral(" - ") + Msg(TXT_STATUS_AVAILABLE) + Msg(TXT_STATUS_MISSED);
}

void TfrmPrincipal::DismissMissedCallNotice()
{
    SetlblStatus(MyConfigInfo.sUserName + QStringLiteral(" - ") + Msg(TXT_STATUS_AVAILABLE));
    MyWindowComponentInfo.sDigits.clear();
    ShowBoxText(Msg(TXT_DIAL_HINT));
    SetlblName(QString());
    SetlblNumber(QString());
    m_Controller.SetWindowFlash(false);
    m_Controller.ForceForegroundNoActivate();
}

void TfrmPrincipal::imgClearClick()
{
    try {
        if (MissedCallNoticeShown()) {
            DismissMissedCallNotice();
        } else {
            if (!MyWindowComponentInfo.bDialPadBlocked && !MyWindowComponentInfo.bIsFocusedcboNumber
                && m_pcboNumber->isVisible())
                FocusDialBoxAtEnd();
            const TDialBoxView box = BoxView();
            if (ClickGuardPassed() && !box.bPlaceholder) {
                const TDialEdit edit = ClearEdit(MyWindowComponentInfo.sDigits, box, m_bDeleteForward);
                MyWindowComponentInfo.sDigits = edit.sDigits;
                ShowDigits(edit.nCaret);
                m_Controller.ChangeTransferBetweenSendAbort();
            }
        }
    } catch (...) {
    }
    m_bDeleteForward = false;
}

// ---- Clipboard ----------------------------------------------------------------------------

void TfrmPrincipal::CopyToClipboard()
{
    QGuiApplication::clipboard()->setText(m_pcboNumber->lineEdit()->selectedText());
}

void TfrmPrincipal::PasteFromClipboard()
{
    const QMimeData *pData = QGuiApplication::clipboard()->mimeData();
    if (pData == nullptr || !pData->hasText())
        return;
    const TDialEdit edit = PasteEdit(BoxView(), pData->text());
    if (!edit.bApplied)
        return;
    MyWindowComponentInfo.sDigits = edit.sDigits;
    ShowDigits(edit.nCaret);
    m_Controller.ChangeTransferBetweenSendAbort();
}

// ---- Keyboard -----------------------------------------------------------------------------

bool TfrmPrincipal::FormKeyDown(int nKey, int nModifiers)
{
    if (MyWindowComponentInfo.bDialPadBlocked)
        return false;
    try {
        if (!MyWindowComponentInfo.bIsFocusedcboNumber && m_pcboNumber->isVisible())
            FocusDialBoxAtEnd();
        if (TPictureKey *pKey = FeedbackKey(FeedbackKeyFor(nKey, nModifiers)))
            pKey->MouseEnter();
        if (nKey == Qt::Key_Delete) {
            m_bDeleteForward = true;
            imgClearClick();
            return true;
        }
        if (nKey == Qt::Key_F1)
            QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProductWebSite)));
    } catch (...) {
    }
    return false;
}

void TfrmPrincipal::FormKeyPress(QChar c)
{
    if (MyWindowComponentInfo.bDialPadBlocked)
        return;
    try {
        switch (KeyPressActionFor(c, MyVaxSIPInfo.tSIPState, MyVaxSIPInfo.tTransferState)) {
        case KEYPRESS_COPY:
            CopyToClipboard();
            break;
        case KEYPRESS_PASTE:
            PasteFromClipboard();
            break;
        case KEYPRESS_DIAL_KEY:
            imgDialClick();
            break;
        case KEYPRESS_TRANSFER_KEY:
            imgCallTransferClick();
            break;
        case KEYPRESS_REJECT_KEY:
            imgRejectCallClick();
            break;
        case KEYPRESS_CLEAR_FORWARD:
            m_bDeleteForward = true;
            imgClearClick();
            break;
        case KEYPRESS_CLEAR_BACKWARD:
            m_bDeleteForward = false;
            imgClearClick();
            break;
        case KEYPRESS_DIGIT:
            AddDialDigit(c);
            break;
        case KEYPRESS_DISCARD:
            break;
        }
    } catch (...) {
    }
}

void TfrmPrincipal::FormKeyUp(int nKey, int nModifiers)
{
    if (MyWindowComponentInfo.bDialPadBlocked)
        return;
    try {
        if (TPictureKey *pKey = FeedbackKey(FeedbackKeyFor(nKey, nModifiers)))
            pKey->MouseLeave();
    } catch (...) {
    }
}

// Key preview: the box and the window hand every key to the handlers above
// before the box could see it. Keys reach the box's line edit first (it has
// the focus), or the window when nothing has.
bool TfrmPrincipal::HandleKeyEvent(QObject *pWatched, QEvent *pEvent)
{
    const auto type = pEvent->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const bool bBox = pWatched == m_pcboNumber->lineEdit() || pWatched == m_pcboNumber;
    if (!bBox && pWatched != this)
        return false;
    const auto *pKey = static_cast<QKeyEvent *>(pEvent);
    const int nKey = pKey->key();
    const int nModifiers = static_cast<int>(pKey->modifiers());
    if (IsCaretKey(nKey) || (bBox && IsDropDownKey(nKey)))
        return false;  // the box moves its caret and opens its list itself
    if (nKey == Qt::Key_Tab || nKey == Qt::Key_Backtab)
        return false;  // the keyboard's way to the keypad
    if (type == QEvent::KeyRelease) {
        FormKeyUp(nKey, nModifiers);
        return true;
    }
    if (!FormKeyDown(nKey, nModifiers))
        FormKeyPress(KeyPressCharacter(nKey, nModifiers, pKey->text()));
    return true;  // the box takes no character of its own
}

bool TfrmPrincipal::HandleDialBoxFocus(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched != m_pcboNumber->lineEdit())
        return false;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The middle button would paste the desktop's selection past the
        // dial rules: the box takes no text that way.
        if (static_cast<QMouseEvent *>(pEvent)->button() == Qt::MiddleButton)
            return true;
        break;
    default:
        break;
    }
    switch (pEvent->type()) {
    case QEvent::FocusIn:
        if (IsOwnFocusChange(pEvent))
            cboNumberEnter();
        break;
    case QEvent::FocusOut:
        if (IsOwnFocusChange(pEvent))
            cboNumberExit();
        break;
    case QEvent::MouseButtonPress:
        cboNumberClick();
        break;
    default:
        break;
    }
    return false;  // the box still takes the focus and places the caret
}
