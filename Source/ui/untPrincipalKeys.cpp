// The main window's picture keys: the click guard, the keypad, the dial,
// reject, configuration and close keys, and what the switches tell a
// screen reader.
#include "untPrincipal.h"

#include "TPictureKey.h"
#include "untCallKeys.h"
#include "untMessage.h"
#include "untTranslate.h"
#include "untValidate.h"
#include "untVariables.h"

#include <QSlider>

// Turns clicks on the window's picture keys into controller calls and brings the results back to
// the keys. The click handlers act only while m_nCurrentSignature equals the shared nPosForm;
// RecordPosition sets both together, so the guard fails once either is changed elsewhere.
// Exceptions end inside the handlers, so none travels up into Qt's event loop. For the switch
// keys, MakeSwitchKeys installs a reader of each key's MyVaxSIPInfo flag, and ShowSwitchStates
// then has the keys show it, also after every feature click.
bool TfrmPrincipal::ClickGuardPassed() const
{
    // A press on a drag surface, a drag and its release leave the window
    // elsewhere: the release must not count as a key's click.
    return m_nCurrentSignature == MyWindowComponentInfo.MyWindowPrincipalComponentInfo.nPosForm;
}

bool TfrmPrincipal::NotWhileBlocked() const
{
    return !MyWindowComponentInfo.bDialPadBlocked;
}

void TfrmPrincipal::RecordPosition()
{
    m_nCurrentSignature = x() + y();
    MyWindowComponentInfo.MyWindowPrincipalComponentInfo.nPosForm = m_nCurrentSignature;
}

TPictureKey *TfrmPrincipal::FeedbackKey(TFeedbackKey nKey) const
{
    // Clear has its own member outside the keypad array, so it is tested before the value is used
    // as an index.
    if (nKey == FEEDBACK_CLEAR)
        return m_pImgClear;
    if (nKey >= 0 && nKey < kKeypadKeys)
        return m_vKeypad[static_cast<std::size_t>(nKey)];
    return nullptr;
}

void TfrmPrincipal::KeypadClick(int nKey)
{
    // The order is that of the keypad array, not of the digits: key 0 dials '1', key 9 '*', key 10
    // '0' and key 11 '#'.
    static constexpr std::array<char, kKeypadKeys> kCharacters = {'1', '2', '3', '4', '5', '6',
                                                                  '7', '8', '9', '*', '0', '#'};
    try {
        if (!ClickGuardPassed() || nKey < 0 || nKey >= kKeypadKeys)
            return;
        AddDialDigit(QLatin1Char(kCharacters[static_cast<std::size_t>(nKey)]));
    } catch (...) {
    }
}

void TfrmPrincipal::imgDialClick()
{
    try {
        if (ClickGuardPassed())
            DialKeyClick(m_Controller, cboNumberText());
    } catch (...) {
    }
}

void TfrmPrincipal::imgRejectCallClick()
{
    try {
        if (ClickGuardPassed())
            RejectKeyClick(m_Controller);
    } catch (...) {
    }
}

void TfrmPrincipal::imgConfigClick()
{
    try {
        if (ClickGuardPassed())
            m_Controller.VerifySIPConf(false);
    } catch (...) {
    }
}

void TfrmPrincipal::imgCloseClick()
{
    try {
        if (!ClickGuardPassed())
            return;
        const int nAnswer = ShowMessageBox(MB_KIND_YESNO, Msg(TXT_CONFIRM_CLOSE));
        if (nAnswer == ID_YES) {
            // Set before close(), which delivers the close event before it returns. An answer
            // other than yes or no leaves the flag as it was.
            MyWindowComponentInfo.bCanClose = true;
            close();
        } else if (nAnswer == ID_NO) {
            MyWindowComponentInfo.bCanClose = false;
        }
    } catch (...) {
    }
}

void TfrmPrincipal::imgCallTransferClick()
{
    FeatureKeyClicked(FK_imgCallTransfer);
}

void TfrmPrincipal::FeatureKeyClicked(TFeatureKey tKey)
{
    try {
        if (!ClickGuardPassed())
            return;
        ShowFeatureKeyClick(tKey, FeatureKeyClick(m_Controller, tKey, m_bForceAutoAnswerOff));
    } catch (...) {
    }
}

TPictureKey *TfrmPrincipal::FeatureKey(TFeatureKey tKey) const
{
    // The microphone and speaker keys lie outside the array and are matched by name; any other
    // value gives null, which callers must test.
    if (tKey >= 0 && tKey < FEATURE_KEY_COUNT)
        return m_vFeatureKeys[static_cast<std::size_t>(tKey)];
    return tKey == FK_imgMicrophone ? m_pImgMicrophone : tKey == FK_imgSpeaker ? m_pImgSpeaker : nullptr;
}

namespace {
// The keys that switch a feature on and off, and the flag that says it is on.
struct TSwitchKey {
    TFeatureKey tKey;
    bool TVaxSIPInfo::*pbOn;
};
constexpr std::array<TSwitchKey, 6> kSwitchKeys = {{
    {FK_imgAutoAnswer, &TVaxSIPInfo::bInAutoAnswer},
    {FK_imgDoNotDisturb, &TVaxSIPInfo::bInDND},
    {FK_imgHold, &TVaxSIPInfo::bInHold},
    {FK_imgRecording, &TVaxSIPInfo::bInRec},
    {FK_imgMicrophone, &TVaxSIPInfo::bInMicMute},
    {FK_imgSpeaker, &TVaxSIPInfo::bInSpkMute},
}};
}  // namespace

void TfrmPrincipal::MakeSwitchKeys()
{
    for (const TSwitchKey &key : kSwitchKeys)
        if (TPictureKey *pKey = FeatureKey(key.tKey))
            pKey->SetCheckedSource([pbOn = key.pbOn] { return MyVaxSIPInfo.*pbOn; });
}

void TfrmPrincipal::ShowSwitchStates()
{
    for (const TSwitchKey &key : kSwitchKeys)
        if (TPictureKey *pKey = FeatureKey(key.tKey))
            pKey->ShowChecked();
}

void TfrmPrincipal::ShowFeatureKeyClick(TFeatureKey tKey, const TFeatureKeyClick &result)
{
    try {
        const bool bMicrophone = tKey == FK_imgMicrophone;
        TPictureKey *pKey = FeatureKey(tKey);
        if (result.nPicture && pKey != nullptr)
            pKey->ShowPicture(*result.nPicture);
        // Presence is tested here, not the value: a result holding false still disables the
        // slider, an empty one leaves it alone. Any key but the microphone addresses the speaker's
        // slider.
        if (result.bSliderEnabled)
            (bMicrophone ? m_pbarMic : m_pbarSpk)->setEnabled(*result.bSliderEnabled);
        ShowSwitchStates();
    } catch (...) {
    }
}
