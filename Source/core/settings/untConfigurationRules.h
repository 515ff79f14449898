// The configuration window's rules that need no widget: what its controls
// hold (TConfigurationForm), how they are filled from the settings, the
// checks and copies of a Save, the change tracking and the starting page.
// The window only moves values between its controls and this form.
#pragma once

#include "untTranslate.h"
#include "untVariables.h"

#include <QString>
#include <QStringList>

#include <optional>

// The pages of the configuration window, in toolbar order.
enum TConfigPage_OPT : int {
    PAGE_ACCOUNT = 0,
    PAGE_CODECS,
    PAGE_DEVICES,
    PAGE_ADVANCED,
    PAGE_NETWORK,
    PAGE_GENERAL,
    PAGE_ABOUT,
    PAGE_COUNT
};

// Positions of the keep-alive choice.
inline constexpr int KEEP_ALIVE_CHOICE_ENABLED = 0;
inline constexpr int KEEP_ALIVE_CHOICE_DISABLED = 1;

inline constexpr int DTMF_VOLUME_MIN = 0;
inline constexpr int DTMF_VOLUME_MAX = 250;

// The values of the window's controls. Texts are as typed; positions are the
// selected entries of the lists (-1: nothing selected).
struct TConfigurationForm {
    // Account
    QString sUserName, sDisplayName, sAuthLogin, sAuthPassword, sDomain;
    QString sSIPProxy1, sSIPProxyAlias1, sSIPProxy2, sSIPProxyAlias2;
    bool bAlternativeProxy = false;
    bool bRegisterToProxy = false;
    // Codecs: the selected list in order of preference, and what is left.
    QStringList vCodecSelected, vCodecAvailable;
    // Devices: the selected row of each list, and its text on Save.
    int nAudioDeviceIn = -1, nAudioDeviceOut = -1, nAudioDeviceRing = -1;
    std::optional<QString> sAudioDeviceIn, sAudioDeviceOut, sAudioDeviceRing;
    // Advanced
    QString sRegistrationExpiry;
    int nKeepAliveChoice = KEEP_ALIVE_CHOICE_ENABLED;
    QString sKeepAliveTime;
    bool bAvoidInvalidRequest = false, bEnableEchoNoiseCancellation = false;
    bool bEnableAGC = false, bEnableMicBoost = false;
    QString sDTMFVol;
    // Network
    QString sSIPPort, sRTPPort;
    int nCallQOS = QOS_NONE, nMediaQOS = QOS_NONE, nDTMF = DTMF_SIPINFO;
    int nTransport = TRANSPORT_UDP, nMediaEncryption = MEDIA_ENCRYPTION_NONE;
    QString sCAFile;
    QString sSTUNServer, sTURNServer, sTURNUser, sTURNPassword;
    bool bICE = false;
    // General
    bool bEnableTelURLRequest = false;
    QString sTelURLDialPrefix;
    bool bIntegratorEnabled = false;
    int nIntegratorMethod = 2;
    QString sIntegratorTarget, sIntegratorSeparator1, sIntegratorSeparator2;
    bool bAutoAnswerOn = false, bDNDOff = false, bBlockOutgoingCalls = false;
    // About (the user information is hidden and only carried through a Save)
    QString sUserInfoName, sUserInfoMail;
};

// The form as the settings in memory fill it (device rows from the device
// numbers of the phone).
[[nodiscard]] TConfigurationForm ConfigurationFormFromSettings();

// The codec names shown: the selected slots in order (empty slots skipped),
// and every codec of CODEC_LIST less those.
void FillCodecLists(const TCodecsInfo &codecs, QStringList &vSelected, QStringList &vAvailable);
// Moves entry nRow of vFrom to the end of vTo; false when nRow selects nothing.
bool MoveCodec(QStringList &vFrom, QStringList &vTo, int nRow);

// The first failed check of a Save: its message, the page to show and the
// control (by object name) to focus.
struct TConfigurationCheck {
    TMessageId nMessage = MSG_2001;
    std::optional<TMessageId> nField;  // the field's label for MSG_2001
    TConfigPage_OPT tPage = PAGE_ACCOUNT;
    QString sFocus;

    // The text of the error box, in the current language.
    [[nodiscard]] QString Text() const;
};

// Copies the form into the settings in memory in the fixed order, stopping at
// the first failed check; what was copied before it stays in memory.
[[nodiscard]] std::optional<TConfigurationCheck> ApplyConfigurationForm(const TConfigurationForm &form);

// True when SIP to sProxy travels over TLS: the TLS transport, or a proxy
// written "sips:..." or with the URI parameter transport=tls, which the
// component reaches over TLS whatever the transport says.
[[nodiscard]] bool LineUsesTLS(int nTransport, const QString &sProxy);
// The warning of a Save: the voice is to be encrypted, but its keys travel
// in the SDP of the SIP messages, which go readable when the line to the
// proxy in use does not use TLS.
[[nodiscard]] bool VoiceKeysTravelInClear(const TConfigurationForm &form, bool bUsingMainProxy);

// Change tracking of the window: its result after an ordinary change, and
// after a click in a device list.
[[nodiscard]] int ResultAfterChange(int nCurrent);
[[nodiscard]] int ResultAfterDeviceClick(int nCurrent);

// The page the window opens on in the given phone state.
[[nodiscard]] TConfigPage_OPT StartingPage(TVaxSIPState_OPT tState);

// The integrator diagnostic: the balloon text after a double-click, or
// nothing; nCount is the double-click counter (reset when the text is given).
[[nodiscard]] std::optional<QString> IntegratorDoubleClick(int &nCount, int nNotifyCount);
