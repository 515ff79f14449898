#include "untAccessibleNames.h"

#include "TPictureKey.h"
#include "untTranslate.h"

#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <initializer_list>

namespace {

constexpr TMessageId kNone = MESSAGE_COUNT;

struct TAccessibleRow {
    const char *pControl;
    // The first text of these that the current language has: a hint or a
    // caption of the window first, the reader's own entry after it.
    std::array<TMessageId, 2> vName;
    TMessageId nDescription;
};

// Keypad keys are named by their character (TXT_ACC_KEYPAD_KEY) below.
constexpr std::array<TAccessibleRow, 26> kRows = {{
    {"imgDial", {TXT_ACC_DIAL, kNone}, TXT_ACC_DIAL_DESC},
    {"imgRejectCall", {TXT_ACC_REJECT, kNone}, kNone},
    {"imgClear", {TXT_ACC_CLEAR, kNone}, TXT_ACC_CLEAR_DESC},
    {"imgCallHist", {TXT_HISTORY, kNone}, kNone},
    {"imgConfig", {TXT_CFG_TITLE, TXT_ACC_CONFIG}, kNone},
    {"imgMinimize", {TXT_ACC_MINIMIZE, kNone}, kNone},
    {"imgClose", {TXT_ACC_CLOSE, kNone}, kNone},
    {"imgAutoAnswer", {TXT_HINT_AUTO_ANSWER, TXT_ACC_AUTO_ANSWER}, kNone},
    {"imgDoNotDisturb", {TXT_HINT_DND, TXT_ACC_DND}, kNone},
    {"imgHold", {TXT_HINT_HOLD, TXT_ACC_HOLD}, kNone},
    {"imgRecording", {TXT_HINT_RECORD, TXT_ACC_RECORD}, kNone},
    {"imgCallTransfer", {TXT_HINT_TRANSFER, TXT_ACC_TRANSFER}, kNone},
    {"imgCallPickup", {TXT_HINT_PICKUP, TXT_ACC_PICKUP}, kNone},
    {"imgConference", {TXT_HINT_CONFERENCE, TXT_ACC_CONFERENCE}, kNone},
    {"imgVoiceMessage", {TXT_HINT_VOICEMAIL, TXT_ACC_VOICEMAIL}, kNone},
    {"imgMicrophone", {TXT_HINT_MIC_MUTE, TXT_ACC_MIC_MUTE}, kNone},
    {"imgSpeaker", {TXT_HINT_SPK_MUTE, TXT_ACC_SPK_MUTE}, kNone},
    {"barMic", {TXT_ACC_MIC_VOLUME, kNone}, kNone},
    {"barSpk", {TXT_ACC_SPK_VOLUME, kNone}, kNone},
    {"imgUpMic", {TXT_ACC_MIC_UP, kNone}, kNone},
    {"imgDownMic", {TXT_ACC_MIC_DOWN, kNone}, kNone},
    {"imgUpSpk", {TXT_ACC_SPK_UP, kNone}, kNone},
    {"imgDownSpk", {TXT_ACC_SPK_DOWN, kNone}, kNone},
    {"cboNumber", {TXT_ACC_NUMBER, kNone}, TXT_DIAL_HINT},
    // The status line reads its own text; the name says what it is.
    {"lblStatus", {kNone, kNone}, TXT_ACC_STATUS},
    {"imgLock", {TXT_ACC_ENCRYPTED_CALL, kNone}, kNone},
}};

struct TKeypadName {
    const char *pControl;
    char cCharacter;  // put into the name; 0 where the name says it in words
    TMessageId nName;
};
// In the keyboard's order: as the keys stand, row by row.
constexpr std::array<TKeypadName, 12> kKeypad = {{
    {"imgD1", '1', TXT_ACC_KEYPAD_KEY}, {"imgD2", '2', TXT_ACC_KEYPAD_KEY}, {"imgD3", '3', TXT_ACC_KEYPAD_KEY},
    {"imgD4", '4', TXT_ACC_KEYPAD_KEY}, {"imgD5", '5', TXT_ACC_KEYPAD_KEY}, {"imgD6", '6', TXT_ACC_KEYPAD_KEY},
    {"imgD7", '7', TXT_ACC_KEYPAD_KEY}, {"imgD8", '8', TXT_ACC_KEYPAD_KEY}, {"imgD9", '9', TXT_ACC_KEYPAD_KEY},
    {"imgDStar", 0, TXT_ACC_KEY_STAR}, {"imgD0", '0', TXT_ACC_KEYPAD_KEY}, {"imgDPoundKey", 0, TXT_ACC_KEY_POUND},
}};

// A key with the keyboard's focus shows it (TPictureKey::KeyboardFocus),
// and Space or Enter press it once (a key held down repeats nothing).
class TKeyboardPress final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        auto *pKey = qobject_cast<TPictureKey *>(pWatched);
        if (pKey == nullptr)
            return false;
        switch (pEvent->type()) {
        case QEvent::FocusIn:
            pKey->KeyboardFocus(true);
            break;
        case QEvent::FocusOut:
            pKey->KeyboardFocus(false);
            break;
        case QEvent::KeyPress: {
            const auto *pPress = static_cast<QKeyEvent *>(pEvent);
            const int nKey = pPress->key();
            if (nKey != Qt::Key_Space && nKey != Qt::Key_Return && nKey != Qt::Key_Enter)
                return false;
            if (!pPress->isAutoRepeat())
                emit pKey->Clicked();
            return true;
        }
        default:
            break;
        }
        return false;
    }
};

// The keyboard's way through the window (the sliders stay off it: their
// arrows are on it).
constexpr const char *kTabOrder[] = {
    "imgMinimize", "imgClose",
    "imgMicrophone", "imgUpMic", "imgDownMic",
    "imgAutoAnswer", "imgDoNotDisturb", "imgHold", "imgRecording",
    "imgCallTransfer", "imgCallPickup", "imgConference", "imgVoiceMessage",
    "imgSpeaker", "imgUpSpk", "imgDownSpk",
    "cboNumber",
    "imgD1", "imgD2", "imgD3", "imgD4", "imgD5", "imgD6", "imgD7", "imgD8", "imgD9",
    "imgDStar", "imgD0", "imgDPoundKey",
    "imgDial", "imgClear", "imgRejectCall",
    "imgConfig",
};

QString FirstText(const std::array<TMessageId, 2> &vIds)
{
    for (TMessageId nId : vIds)
        if (nId != kNone && !Msg(nId).isEmpty())
            return Msg(nId);
    return {};
}

}  // namespace

QObject *NamePrincipalControls(QWidget &window)
{
    for (const TAccessibleRow &row : kRows) {
        QWidget *pControl = window.findChild<QWidget *>(QLatin1String(row.pControl));
        if (pControl == nullptr)
            continue;
        const QString sName = FirstText(row.vName);
        if (!sName.isEmpty())
            pControl->setAccessibleName(sName);
        if (row.nDescription != kNone)
            pControl->setAccessibleDescription(Msg(row.nDescription));
    }
    // The dial box's own text is what a reader edits: it bears the box's name.
    if (auto *pBox = window.findChild<QComboBox *>(QStringLiteral("cboNumber")); pBox && pBox->lineEdit())
        pBox->lineEdit()->setAccessibleName(Msg(TXT_ACC_NUMBER));
    for (const TKeypadName &key : kKeypad)
        if (QWidget *pKey = window.findChild<QWidget *>(QLatin1String(key.pControl)))
            pKey->setAccessibleName(key.cCharacter == 0 ? Msg(key.nName)
                                                        : Msg(key.nName).arg(QLatin1Char(key.cCharacter)));
    auto *pKeyboardPress = new TKeyboardPress(&window);
    // The keyboard walks the window as it reads: the title keys, the
    // display's keys left to right, the dial box, the keypad, the call keys
    // and the bottom row. A click never takes the focus from the dial box.
    QWidget *pPrevious = nullptr;
    for (const char *pName : kTabOrder) {
        QWidget *pControl = window.findChild<QWidget *>(QLatin1String(pName));
        if (pControl == nullptr)
            continue;
        if (qobject_cast<TPictureKey *>(pControl) != nullptr) {
            pControl->setFocusPolicy(Qt::TabFocus);
            pControl->installEventFilter(pKeyboardPress);
        }
        if (pPrevious != nullptr)
            QWidget::setTabOrder(pPrevious, pControl);
        pPrevious = pControl;
    }
    return pKeyboardPress;
}

void AnnounceTextChange(QLabel *pLabel)
{
    if (pLabel == nullptr)
        return;
    QAccessibleEvent event(pLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
