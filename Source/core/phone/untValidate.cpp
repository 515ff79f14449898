#include "untValidate.h"

#include "IAudioDeviceCounter.h"
#include "untMessage.h"
#include "untNotify.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

namespace {
constexpr std::size_t kStartupErrorSlots = 100;
constexpr int kSaveFailureNoticeSeconds = 10;
}

TValidate::TValidate(TValidateServices services)
    : m_Services(std::move(services)),
      m_Profile(SettingsFileName(m_Services.sAppDataFolder)),
      m_Settings(m_Profile, m_Cipher)
{
    m_StartupErrorList.nMsgPos = 0;
    m_StartupErrorList.sMsgs.resize(kStartupErrorSlots);
}

TValidate::~TValidate()
{
    StopNotifyPoller();
    TExecWSThread::StopRunningReports();
    m_Cipher.FreeSettingsCipher();
}

void TValidate::Create()
{
    try {
        RunStartupChecks();
    } catch (const std::exception &e) {
        ShowMessageBox(MB_KIND_ERROR,
                       Msg(MSG_0006) + QString::fromUtf8(e.what()) + Msg(MSG_0006_TAIL));
        RequestTermination();
    } catch (...) {
        ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0006) + Msg(MSG_0006_TAIL));
        RequestTermination();
    }
}

void TValidate::RunStartupChecks()
{
    if (!m_Cipher.CreateSettingsCipher(m_Services.sSettingsPassphrase))
        AddStartupError(Msg(MSG_0013));
    if (!ReadHardwareIdentity())
        AddStartupError(Msg(MSG_0014));

    if (m_StartupErrorList.nMsgPos == 0) {
        PrepareSettingsFile();
        if (!LoadSettings(m_Settings))
            AddStartupError(Msg(MSG_0005));
        SelectLanguage(MyConfigInfo.sLanguage);
        ChooseProxy();
        WSSendInformation(WS_ACTION_LOGIN, WS_ERROR_NONE, QString());
        const bool bSkinMatches = SkinFileMatches();
        // A start-up that fails anyway lists the devices in its one message.
        m_bAudioDeviceCheckPending =
            m_Services.bCountAudioDevicesLater && bSkinMatches && m_StartupErrorList.nMsgPos == 0;
        if (!m_bAudioDeviceCheckPending)
            CheckAudioDevices();
        if (!bSkinMatches)
            AddStartupError(Msg(MSG_0008));
        if (m_StartupErrorList.nMsgPos == 0) {
            ResetCallState();
            return;
        }
    }
    ShowCollectedErrors();
}

bool TValidate::ReadHardwareIdentity()
{
    MyMachineInfo.sMainBoard_SerialNumber.clear();
    try {
        const THardwareId hardwareId(true, m_Services.sBoardSerialFile, m_Services.sMachineIdFile);
        MyMachineInfo.sMainBoard_SerialNumber = hardwareId.MainBoard_SerialNumber();
        return !hardwareId.Failed();
    } catch (...) {
        return false;
    }
}

void TValidate::PrepareSettingsFile()
{
    const QString sAppData = m_Services.sAppDataFolder;
    const QString sOwnRoot = QFileInfo(QDir::cleanPath(sAppData)).path();  // .../Velmora
    CreatePrivateFolder(sAppData + QStringLiteral("Lib"), sOwnRoot);
    switch (m_Profile.FileState()) {
    case TIniProfile::FILE_ABSENT:
        switch (CopySystemSettings()) {
        case PROVISION_COPIED:
            break;  // the user's copy is read as the user's own file
        case PROVISION_UNREADABLE:
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0005));
            m_bSettingsWritesRefused = true;
            break;
        case PROVISION_NONE:
        case PROVISION_NOT_COPIED:
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0001));
            break;
        }
        break;
    case TIniProfile::FILE_UNREADABLE:
        // The phone runs on the defaults; the profile never writes over a
        // file it could not read, so the user's account and history stay.
        ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0005));
        break;
    case TIniProfile::FILE_READABLE:
        break;
    }
}

TValidate::TProvisionResult TValidate::CopySystemSettings() const
{
    const QString sSystemFile = SystemSettingsFileName(m_Services.vSystemConfigFolders);
    if (sSystemFile.isEmpty())
        return PROVISION_NONE;
    // Read once, written once: the system file is only ever opened to read.
    QFile source(sSystemFile);
    if (!source.open(QIODevice::ReadOnly))
        return PROVISION_UNREADABLE;
    const QByteArray baText = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return PROVISION_UNREADABLE;
    // The copy holds the SIP password: owner only, whatever the mode of
    // the administrator's file.
    QSaveFile target(m_Profile.FileName());
    if (!target.open(QIODevice::WriteOnly))
        return PROVISION_NOT_COPIED;
    target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (target.write(baText) != baText.size() || !target.commit())
        return PROVISION_NOT_COPIED;
    return PROVISION_COPIED;
}

void TValidate::ChooseProxy()
{
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sSIPProxyDefault = cfg.sSIPProxy1;
    if (!cfg.bAlternativeProxy || TrimSetting(cfg.sSIPProxy2).isEmpty())
        return;
    const QStringList vItems = {
        TrimSetting(cfg.sSIPProxyAlias1).isEmpty() ? cfg.sSIPProxy1 : cfg.sSIPProxyAlias1,
        TrimSetting(cfg.sSIPProxyAlias2).isEmpty() ? cfg.sSIPProxy2 : cfg.sSIPProxyAlias2,
    };
    const int nChoice =
        m_Services.proxyChooser.ChooseFromList(Msg(TXT_APP_TITLE), Msg(TXT_WHERE_AM_I), vItems);
    if (nChoice == 0) {
        cfg.sSIPProxyDefault = cfg.sSIPProxy1;
    } else if (nChoice == 1) {
        cfg.sSIPProxyDefault = cfg.sSIPProxy2;
        MyAppInfo.bUsingMainProxy = false;
    }
}

void TValidate::CheckAudioDevices()
{
    if (m_Services.audioDevices.AudioOutputDeviceCount() <= 0)
        AddStartupError(Msg(MSG_0003));
    if (m_Services.audioDevices.AudioInputDeviceCount() <= 0)
        AddStartupError(Msg(MSG_0004));
}

bool TValidate::SkinFileMatches() const
{
    try {
        const QString sDigest =
            FileMD5(GetSkinDirectory() + GetSkin() + QStringLiteral(".asz")).toUpper();
        return !sDigest.isEmpty() && sDigest == m_Services.sSkinReferenceMD5.toUpper();
    } catch (...) {
        return false;
    }
}

bool TValidate::CompleteStartupChecks()
{
    try {
        if (!m_bAudioDeviceCheckPending)
            return !m_bTerminationRequested;
        m_bAudioDeviceCheckPending = false;
        CheckAudioDevices();
        if (m_StartupErrorList.nMsgPos == 0)
            return true;
        ShowCollectedErrors();
    } catch (...) {
        ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0006) + Msg(MSG_0006_TAIL));
        RequestTermination();
    }
    return false;
}

void TValidate::ResetCallState()
{
    TVaxSIPInfo &info = MyVaxSIPInfo;
    // The record's starting values, set before the adapter and the window
    // exist: no change of state to show, so not through TVax::SetStateTo.
    info.tSIPState = STATE_NONE;
    info.bInHangupProcess = false;
    info.nTotalLine = 0;
    info.nTimesOpenLine = 0;
    info.nErrorCount = 0;
    info.bHasMissedCall = false;
    info.tCallDirection = CALL_NONE;
    info.sNumber.clear();
    info.MyIncomingCallInfo = TIncomingCallInfo{};
    info.MyOutgoingCallInfo = TOutgoingCallInfo{};
    info.tCallStartTime = 0.0;
    info.sRecFileName.clear();
    info.bInAutoAnswer = info.bInDND = info.bInHold = info.bInMicMute = false;
    info.bInSpkMute = info.bInRingMute = info.bInRec = false;
    info.tTransferState = TRANSFER_NONE;
    // Until the line's first start maps the stored names, the first device
    // of each kind is the one in use (and preselected by the configuration).
    info.nAudioDeviceIn = info.nAudioDeviceOut = info.nAudioDeviceRing = 0;
}

void TValidate::ShowCollectedErrors()
{
    QString sText = Msg(TXT_ERRORS_FOUND);
    for (std::int32_t i = 0; i < m_StartupErrorList.nMsgPos; ++i)
        sText += m_StartupErrorList.sMsgs[static_cast<std::size_t>(i)] + QStringLiteral("\r\n");
    ShowMessageBox(MB_KIND_ERROR, sText);
    MyAppInfo.bForceAppTerminate = true;
    RequestTermination();
}

bool TValidate::AddStartupError(const QString &sText)
{
    // Start-up adds at most six texts; anything past the list is dropped.
    if (m_StartupErrorList.nMsgPos < 0
        || static_cast<std::size_t>(m_StartupErrorList.nMsgPos) >= m_StartupErrorList.sMsgs.size())
        return false;
    m_StartupErrorList.sMsgs[static_cast<std::size_t>(m_StartupErrorList.nMsgPos++)] = sText;
    return true;
}

std::int32_t TValidate::GetLanguage() const
{
    return LanguageIndex;
}

QString TValidate::GetSkinDirectory() const
{
    return MyAppInfo.sAppFilePath + QStringLiteral("Lib/");
}

QString TValidate::GetSkin() const
{
    return MyConfigInfo.sSkinName;
}

bool TValidate::VerifySIPConf(bool bVerifyIniConfig)
{
    try {
        const TConfigInfo &cfg = MyConfigInfo;
        if (bVerifyIniConfig) {
            const bool bComplete = !TrimSetting(cfg.sDomain).isEmpty()
                                   && !TrimSetting(cfg.sSIPProxyDefault).isEmpty()
                                   && !TrimSetting(cfg.sAuthLogin).isEmpty()
                                   && !TrimSetting(cfg.sAuthPassword).isEmpty();
            if (bComplete) {
                EnableSIP();
                return true;
            }
            ShowMessageBox(MB_KIND_INFO, Msg(MSG_0007));
            if (!MyAppInfo.bIsRunning)
                return true;  // the phone was closed while the notice was open
        }
        const int nResult = m_Services.configurationWindow.ShowModal(*this);
        if (nResult == CONFIG_RESULT_OK || nResult == CONFIG_RESULT_SAVED) {
            ValidateAudioDevices(cfg.sAudioDeviceIn, cfg.sAudioDeviceOut, cfg.sAudioDeviceRing);
            MyConfigInfo.sSIPProxyDefault =
                MyAppInfo.bUsingMainProxy ? cfg.sSIPProxy1 : cfg.sSIPProxy2;
            SaveSettings();
            EnableSIP();
        } else if (nResult == CONFIG_RESULT_DEVICES_ONLY) {
            ValidateAudioDevices(cfg.sAudioDeviceIn, cfg.sAudioDeviceOut, cfg.sAudioDeviceRing);
            SaveSettings();
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SaveSettings()
{
    bool bSaved = false;
    try {
        bSaved = !m_bSettingsWritesRefused && ::SaveSettings(m_Settings);
    } catch (...) {
    }
    if (!bSaved)
        ReportSaveFailure();
    return bSaved;
}

bool TValidate::SaveGeneralIniCloseApp()
{
    bool bSaved = false;
    try {
        bSaved = !m_bSettingsWritesRefused && ::SaveGeneralIniCloseApp(m_Settings);
    } catch (...) {
    }
    if (!bSaved)
        ReportSaveFailure();
    return bSaved;
}

void TValidate::ReportSaveFailure()
{
    // What was not written is lost at the end of the run: the user hears of it.
    ShowTrayIconMessage(MSG_TRAYERROR, Msg(MSG_1009), kSaveFailureNoticeSeconds);
}

bool TValidate::WSSendInformation(TWSAction_OPT tWSAction, TWSErrorType_OPT tWSErrorType,
                                  const QString &sMessage)
{
    try {
        // A phone without a management service reports nothing and says nothing.
        const QString sBaseURL = ManagementServiceURL();
        if (sBaseURL.isEmpty())
            return true;
        auto *pThread = new TExecWSThread;
        PrepareWSReport(*pThread, sBaseURL, tWSAction, tWSErrorType, sMessage);
        if (TExecWSThread::StartReport(pThread))
            return true;
    } catch (...) {
    }
    ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0015));
    return false;
}
