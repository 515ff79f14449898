/*
 * Carries the settings between the configuration form and the global records, and answers small
 * questions for the window that shows the form. ConfigurationFormFromSettings fills a form from
 * the records; ApplyConfigurationForm copies it back group by group and stops at the first value
 * it refuses. A refusal is a TConfigurationCheck with the message, page and focus name, while an
 * empty optional means success. Values copied before a refusal stay in the records, and nothing
 * here writes the settings file; that is left to SaveSettings.
 */
#include "untConfigurationRules.h"

#include "untConfig.h"
#include "untValidate.h"

namespace {

// The field as an integer the way stored values are converted; nothing when
// the text is not one.
std::optional<std::int32_t> FieldToInt(const QString &sText)
{
    // Sharing SettingToInt means that a field accepts just what a later load can read: " 5060"
    // passes, while "5060 " and an empty field do not.
    try {
        return SettingToInt(sText);
    } catch (...) {
        return std::nullopt;
    }
}

// For complaints about one field. The presence of nField makes Text build a sentence around the
// field's name.
TConfigurationCheck FieldError(TMessageId nField, TConfigPage_OPT tPage, const char *pFocus)
{
    return TConfigurationCheck{MSG_2001, nField, tPage, QLatin1String(pFocus)};
}

// For messages that stand on their own; with nField empty, Text returns nMessage as it is.
TConfigurationCheck Failure(TMessageId nMessage, TConfigPage_OPT tPage, const char *pFocus)
{
    return TConfigurationCheck{nMessage, std::nullopt, tPage, QLatin1String(pFocus)};
}

// Reads a required integer field into nTarget.
std::optional<TConfigurationCheck> CopyInt(const QString &sText, std::int32_t &nTarget, TMessageId nField,
                                           TConfigPage_OPT tPage, const char *pFocus)
{
    // Converts into a local first, so text that is not an integer leaves nTarget unchanged. Only
    // the form of the number is checked here, not its range.
    const std::optional<std::int32_t> nValue = FieldToInt(sText);
    if (!nValue)
        return FieldError(nField, tPage, pFocus);
    nTarget = *nValue;
    return std::nullopt;
}

// Takes the texts exactly as typed, without trimming or checks. It cannot refuse anything and so
// returns nothing.
void CopyAccount(const TConfigurationForm &form)
{
    MyUserInfo.sUserInfoName = form.sUserInfoName;
    MyUserInfo.sUserInfoMail = form.sUserInfoMail;
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sUserName = form.sUserName;
    cfg.sDisplayName = form.sDisplayName;
    cfg.sAuthLogin = form.sAuthLogin;
    cfg.sAuthPassword = form.sAuthPassword;
    cfg.sDomain = form.sDomain;
    cfg.sSIPProxy1 = form.sSIPProxy1;
    cfg.sSIPProxyAlias1 = form.sSIPProxyAlias1;
    cfg.sSIPProxy2 = form.sSIPProxy2;
    cfg.sSIPProxyAlias2 = form.sSIPProxyAlias2;
    cfg.bAlternativeProxy = form.bAlternativeProxy;
    cfg.bRegisterToProxy = form.bRegisterToProxy;
}

std::optional<TConfigurationCheck> CopyCodecs(const TConfigurationForm &form)
{
    // Tested before the slots are emptied, so a refused form leaves the codecs in the records as
    // they were.
    if (form.vCodecSelected.isEmpty())
        return Failure(MSG_2003, PAGE_CODECS, "cmdCodecAdd");
    TCodecsInfo &codecs = MyConfigInfo.MyCodecsInfo;
    // All slots are emptied first; with a shorter selection than before, the old codecs would
    // otherwise remain in the later slots.
    for (int nSlot = 1; nSlot <= CODEC_SLOTS; ++nSlot)
        codecs.Slot(nSlot) = CODEC_NULL;
    // Names beyond the number of slots are ignored without a message.
    for (int i = 0; i < form.vCodecSelected.size() && i < CODEC_SLOTS; ++i) {
        const int nCodec = IndexOfName(CODEC_NAMES, form.vCodecSelected[i]);
        // A name that is not a codec leaves its slot empty and the following ones do not move up:
        // if the second of three names is unknown, slots 1 and 3 are filled.
        if (nCodec >= 0 && IsCodec(static_cast<TCodecs_OPT>(nCodec)))
            codecs.Slot(i + 1) = static_cast<TCodecs_OPT>(nCodec);
    }
    return std::nullopt;
}

std::optional<TConfigurationCheck> CopyDevices(const TConfigurationForm &form)
{
    // Holds references into the form and the records, so that one loop can check and copy the
    // three devices.
    struct TDevice {
        const std::optional<QString> &sSelected;
        QString &sTarget;
        TMessageId nMessage;
        const char *pFocus;
    };
    TConfigInfo &cfg = MyConfigInfo;
    const TDevice vDevices[] = {
        {form.sAudioDeviceIn, cfg.sAudioDeviceIn, MSG_2006, "lstAudioIn"},
        {form.sAudioDeviceOut, cfg.sAudioDeviceOut, MSG_2007, "lstAudioOut"},
        {form.sAudioDeviceRing, cfg.sAudioDeviceRing, MSG_2008, "lstAudioRing"},
    };
    for (const TDevice &device : vDevices) {
        // An empty optional means that no device was given; an empty name would be accepted. The
        // devices are handled in table order, so if only the ring device is missing, input and
        // output have already been copied.
        if (!device.sSelected)
            return Failure(device.nMessage, PAGE_DEVICES, device.pFocus);
        device.sTarget = *device.sSelected;
    }
    return std::nullopt;
}

std::optional<TConfigurationCheck> CopyAdvanced(const TConfigurationForm &form)
{
    TConfigInfo &cfg = MyConfigInfo;
    // check holds a value only when the field was refused, so the branch is the error path.
    if (auto check = CopyInt(form.sRegistrationExpiry, cfg.nRegisterToProxyTime, TXT_CFG_REREGISTER,
                             PAGE_ADVANCED, "txtRegistrationExpiry"))
        return check;
    // By position: the captions may be empty in some languages, so two
    // choices can have the same text.
    cfg.bEnableKeepAlive = form.nKeepAliveChoice == KEEP_ALIVE_CHOICE_ENABLED;
    // The time must be an integer even when keep-alive is switched off. The choice above is
    // already stored if this fails.
    if (auto check = CopyInt(form.sKeepAliveTime, cfg.nKeepAliveTime, TXT_CFG_KEEP_ALIVE, PAGE_ADVANCED,
                             "txtEnableKeepAlive"))
        return check;
    cfg.bAvoidInvalidRequest = form.bAvoidInvalidRequest;
    cfg.bEnableEchoNoiseCancellation = form.bEnableEchoNoiseCancellation;
    cfg.bEnableAGC = form.bEnableAGC;
    cfg.bEnableMicBoost = form.bEnableMicBoost;
    return std::nullopt;
}

// The table parameter has no name because only its length N is needed. The position is cast to the
// enum, so the form's list, the table and the enum must share one order.
template <typename TEnum, std::size_t N>
void CopyChoice(int nPosition, const std::array<const char *, N> &, TEnum &tTarget)
{
    // With a table of three names, positions 0 to 2 are accepted; -1 or 3 leaves the target as it
    // was.
    if (nPosition >= 0 && nPosition < static_cast<int>(N))
        tTarget = static_cast<TEnum>(nPosition);
}

std::optional<TConfigurationCheck> CopyNetwork(const TConfigurationForm &form)
{
    TConfigInfo &cfg = MyConfigInfo;
    // A wrong SIP port ends the function before anything else on this page is copied; a wrong RTP
    // port leaves the new SIP port in place.
    if (auto check = CopyInt(form.sSIPPort, cfg.nSIPPort, TXT_CFG_SIP_PORT, PAGE_NETWORK, "txtSIPPort"))
        return check;
    if (auto check = CopyInt(form.sRTPPort, cfg.nRTPPort, TXT_CFG_RTP_PORT, PAGE_NETWORK, "txtRTPPort"))
        return check;
    CopyChoice(form.nCallQOS, QOS_LEVEL_NAMES, cfg.tCallQOS);
    CopyChoice(form.nMediaQOS, QOS_LEVEL_NAMES, cfg.tMediaQOS);
    CopyChoice(form.nDTMF, DTMF_MODE_NAMES, cfg.tDTMF);
    CopyChoice(form.nTransport, TRANSPORT_NAMES, cfg.tTransport);
    CopyChoice(form.nMediaEncryption, MEDIA_ENCRYPTION_NAMES, cfg.tMediaEncryption);
    cfg.sCAFile = form.sCAFile.trimmed();  // as the settings load it
    cfg.sSTUNServer = form.sSTUNServer.trimmed();
    cfg.bICE = form.bICE;
    cfg.sTURNServer = form.sTURNServer.trimmed();
    cfg.sTURNUser = form.sTURNUser;
    cfg.sTURNPassword = form.sTURNPassword;
    // The volume is kept as typed even outside its range, then refused.
    const std::optional<std::int32_t> nVolume = FieldToInt(form.sDTMFVol);
    // Text that is no integer keeps the former volume, and the test below still refuses the form.
    // By then the ports, choices and server fields above have been copied.
    if (nVolume)
        cfg.nDTMFVol = *nVolume;
    if (!nVolume || *nVolume < DTMF_VOLUME_MIN || *nVolume > DTMF_VOLUME_MAX)
        return FieldError(TXT_CFG_VOLUME_RANGE, PAGE_ADVANCED, "txtDTMFVol");
    return std::nullopt;
}

void CopyGeneral(const TConfigurationForm &form)
{
    MyConfigInfo.bEnableTelURLRequest = form.bEnableTelURLRequest;
    MyConfigInfo.sTelURLDialPrefix = form.sTelURLDialPrefix;
    TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    integrator.bEnabled = form.bIntegratorEnabled;
    // A position outside the method list keeps the method the record already holds.
    if (form.nIntegratorMethod >= 0 && form.nIntegratorMethod < static_cast<int>(INTEGRATOR_METHOD_NAMES.size()))
        integrator.nMethod = form.nIntegratorMethod;
    integrator.sTarget = form.sIntegratorTarget;
    integrator.sSeparator1 = form.sIntegratorSeparator1;
    integrator.sSeparator2 = form.sIntegratorSeparator2;
    TConfigCustomButtonsInfo &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
    buttons.bAutoAnswerOn = form.bAutoAnswerOn;
    buttons.bDNDOff = form.bDNDOff;
    buttons.bBlockOutgoingCalls = form.bBlockOutgoingCalls;
}

}  // namespace

void FillCodecLists(const TCodecsInfo &codecs, QStringList &vSelected, QStringList &vAvailable)
{
    vSelected.clear();
    vAvailable.clear();
    // A working copy, because the parameter is const.
    TCodecsInfo vSlots = codecs;
    for (int nSlot = 1; nSlot <= CODEC_SLOTS; ++nSlot) {
        const TCodecs_OPT tCodec = vSlots.Slot(nSlot);
        // Empty slots are skipped, so gaps close: codecs in slots 1 and 3 become rows 0 and 1, and
        // CopyCodecs would put them back into slots 1 and 2. The test also comes before the value
        // is used as an index.
        if (IsCodec(tCodec))
            vSelected << QString::fromUtf8(CODEC_NAMES[tCodec]);
    }
    // Starts with every codec and then takes out the selected ones, which keeps the rest in the
    // order of CODEC_LIST. If a codec is selected twice, the second removal finds nothing and does
    // no harm.
    for (TCodecs_OPT tCodec : CODEC_LIST)
        vAvailable << QString::fromUtf8(CODEC_NAMES[tCodec]);
    for (const QString &sName : vSelected)
        vAvailable.removeOne(sName);
}

bool MoveCodec(QStringList &vFrom, QStringList &vTo, int nRow)
{
    // Covers a row of -1 as well as an empty list; both lists then stay unchanged.
    if (nRow < 0 || nRow >= vFrom.size())
        return false;
    // The entry goes to the end of the target list. In the selected list the row decides the slot,
    // so a codec added last gets the last used slot.
    vTo << vFrom.takeAt(nRow);
    return true;
}

TConfigurationForm ConfigurationFormFromSettings()
{
    const TConfigInfo &cfg = MyConfigInfo;
    const TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    const TConfigCustomButtonsInfo &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
    TConfigurationForm form;
    form.sUserName = cfg.sUserName;
    form.sDisplayName = cfg.sDisplayName;
    form.sAuthLogin = cfg.sAuthLogin;
    form.sAuthPassword = cfg.sAuthPassword;
    form.sDomain = cfg.sDomain;
    form.sSIPProxy1 = cfg.sSIPProxy1;
    form.sSIPProxyAlias1 = cfg.sSIPProxyAlias1;
    form.sSIPProxy2 = cfg.sSIPProxy2;
    form.sSIPProxyAlias2 = cfg.sSIPProxyAlias2;
    form.bAlternativeProxy = cfg.bAlternativeProxy;
    form.bRegisterToProxy = cfg.bRegisterToProxy;
    FillCodecLists(cfg.MyCodecsInfo, form.vCodecSelected, form.vCodecAvailable);
    // The devices are given as numbers from MyVaxSIPInfo. The name fields that CopyDevices reads
    // are not filled here, so the caller has to set them before applying the form.
    form.nAudioDeviceIn = MyVaxSIPInfo.nAudioDeviceIn;
    form.nAudioDeviceOut = MyVaxSIPInfo.nAudioDeviceOut;
    form.nAudioDeviceRing = MyVaxSIPInfo.nAudioDeviceRing;
    // Numbers become text because the user can type anything into these fields; CopyInt converts
    // them back and reports what is not an integer.
    form.sRegistrationExpiry = QString::number(cfg.nRegisterToProxyTime);
    // The inverse of the comparison in CopyAdvanced, which likewise goes by position.
    form.nKeepAliveChoice = cfg.bEnableKeepAlive ? KEEP_ALIVE_CHOICE_ENABLED : KEEP_ALIVE_CHOICE_DISABLED;
    form.sKeepAliveTime = QString::number(cfg.nKeepAliveTime);
    form.bAvoidInvalidRequest = cfg.bAvoidInvalidRequest;
    form.bEnableEchoNoiseCancellation = cfg.bEnableEchoNoiseCancellation;
    form.bEnableAGC = cfg.bEnableAGC;
    form.bEnableMicBoost = cfg.bEnableMicBoost;
    form.sSIPPort = QString::number(cfg.nSIPPort);
    form.sRTPPort = QString::number(cfg.nRTPPort);
    // The enum value doubles as the position in the list, as CopyChoice assumes on the way back.
    form.nCallQOS = cfg.tCallQOS;
    form.nMediaQOS = cfg.tMediaQOS;
    form.nDTMF = cfg.tDTMF;
    form.sDTMFVol = QString::number(cfg.nDTMFVol);
    form.nTransport = cfg.tTransport;
    form.nMediaEncryption = cfg.tMediaEncryption;
    form.sCAFile = cfg.sCAFile;
    form.sSTUNServer = cfg.sSTUNServer;
    form.bICE = cfg.bICE;
    form.sTURNServer = cfg.sTURNServer;
    form.sTURNUser = cfg.sTURNUser;
    form.sTURNPassword = cfg.sTURNPassword;
    form.bEnableTelURLRequest = cfg.bEnableTelURLRequest;
    form.sTelURLDialPrefix = cfg.sTelURLDialPrefix;
    form.bIntegratorEnabled = integrator.bEnabled;
    form.nIntegratorMethod = integrator.nMethod;
    form.sIntegratorTarget = integrator.sTarget;
    form.sIntegratorSeparator1 = integrator.sSeparator1;
    form.sIntegratorSeparator2 = integrator.sSeparator2;
    form.bAutoAnswerOn = buttons.bAutoAnswerOn;
    form.bDNDOff = buttons.bDNDOff;
    form.bBlockOutgoingCalls = buttons.bBlockOutgoingCalls;
    form.sUserInfoName = MyUserInfo.sUserInfoName;
    form.sUserInfoMail = MyUserInfo.sUserInfoMail;
    return form;
}

std::optional<TConfigurationCheck> ApplyConfigurationForm(const TConfigurationForm &form)
{
    // The order decides which error is reported first, and nothing is rolled back. With a wrong
    // RTP port, the account, codecs, devices, advanced values and SIP port are already in the
    // records, while CopyGeneral has not run.
    CopyAccount(form);
    if (auto check = CopyCodecs(form))
        return check;
    if (auto check = CopyDevices(form))
        return check;
    if (auto check = CopyAdvanced(form))
        return check;
    if (auto check = CopyNetwork(form))
        return check;
    CopyGeneral(form);
    return std::nullopt;
}

QString TConfigurationCheck::Text() const
{
    // With a field, the sentence is joined from the opening, the field's name and the tail;
    // nMessage is not consulted in that case.
    if (!nField)
        return Msg(nMessage);
    return Msg(MSG_2001) + Msg(*nField) + Msg(MSG_2001_TAIL);
}

bool LineUsesTLS(int nTransport, const QString &sProxy)
{
    // The transport setting is enough by itself; the proxy text is examined only when another
    // transport is chosen.
    if (nTransport == TRANSPORT_TLS)
        return true;
    const QString sUri = sProxy.trimmed();
    if (sUri.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        return true;
    // URI parameters stand after the host, before any headers ('?').
    const QStringList vParts = sUri.section(QLatin1Char('?'), 0, 0).split(QLatin1Char(';'));
    // Starts at 1 because part 0 is the address before the first ';'. For
    // "sip:host;transport=TLS?x=1" the headers are cut off, part 1 is "transport=TLS", and the
    // result is true.
    for (qsizetype i = 1; i < vParts.size(); ++i) {
        const QString sName = vParts[i].section(QLatin1Char('='), 0, 0).trimmed();
        // Takes everything after the first '=', so "transport=tls=1" has the value "tls=1" and
        // does not match.
        const QString sValue = vParts[i].section(QLatin1Char('='), 1).trimmed();
        if (sName.compare(QLatin1String("transport"), Qt::CaseInsensitive) == 0
            && sValue.compare(QLatin1String("tls"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool VoiceKeysTravelInClear(const TConfigurationForm &form, bool bUsingMainProxy)
{
    // Without SRTP there are no voice keys to expose, so the answer is false whatever the
    // transport.
    const bool bEncrypted = form.nMediaEncryption == MEDIA_ENCRYPTION_SRTP
                            || form.nMediaEncryption == MEDIA_ENCRYPTION_SRTP_REQUIRED;
    // Only the proxy in use counts. With SRTP, UDP and a first proxy that asks for TLS, the answer
    // is false on the main proxy but true on a second one that does not.
    return bEncrypted && !LineUsesTLS(form.nTransport, bUsingMainProxy ? form.sSIPProxy1 : form.sSIPProxy2);
}

int ResultAfterChange(int /*nCurrent*/)
{
    // A changed setting outranks a device click, so the earlier result does not matter.
    return CONFIG_RESULT_SAVED;
}

int ResultAfterDeviceClick(int nCurrent)
{
    // A device click never lowers a result that already asks for saving: a change followed by a
    // click stays saved, while a click alone gives devices only.
    return nCurrent == CONFIG_RESULT_SAVED ? CONFIG_RESULT_SAVED : CONFIG_RESULT_DEVICES_ONLY;
}

TConfigPage_OPT StartingPage(TVaxSIPState_OPT tState)
{
    // Every state other than online opens the account page.
    return tState == STATE_ONLINE ? PAGE_DEVICES : PAGE_ACCOUNT;
}

std::optional<QString> IntegratorDoubleClick(int &nCount, int nNotifyCount)
{
    // The caller keeps the counter between calls. Starting from 0, the first two calls return
    // nothing; the third returns the text, for example "SN: 7" for a count of 7, and sets the
    // counter back so that three more are needed.
    if (++nCount <= 2)
        return std::nullopt;
    nCount = 0;
    return QStringLiteral("SN: ") + QString::number(nNotifyCount);
}
