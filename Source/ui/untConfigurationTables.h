// The configuration window's tables, shared by its files: the pictures and
// pages of the toolbar, which control holds which value of the form, and
// the measures of the pages. Included by untConfiguration*.cpp only.
#pragma once

#include "untConfigurationRules.h"
#include "untTranslate.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace ConfigurationTables {

using F = TConfigurationForm;

// ---- Pictures of the window: pictures 0 to 6 of the 60 x 60 list are the
// toolbar, picture 1 of the 190 x 24 list is the logo.
constexpr std::array<const char *, PAGE_COUNT> kImages60x60 = {
    "imgCfgAccount", "imgCfgCodecs", "imgCfgDevices", "imgCfgAdvanced",
    "imgCfgNetwork", "imgCfgGeneral", "imgCfgAbout"};
constexpr const char *kImages190x24Picture1 = "imgConfigLogo";

struct TPageInfo {
    const char *pButton;
    const char *pPage;
    TMessageId nCaption;
};
constexpr std::array<TPageInfo, PAGE_COUNT> kPages = {{
    {"cmdAccount", "tabAccount", TXT_CFG_TAB_ACCOUNT},
    {"cmdCodecs", "tabCodecs", TXT_CFG_TAB_CODECS},
    {"cmdDevices", "tabDevices", TXT_CFG_TAB_DEVICES},
    {"cmdAdvanced", "tabAdvanced", TXT_CFG_TAB_ADVANCED},
    {"cmdNetwork", "tabNetwork", TXT_CFG_TAB_NETWORK},
    {"cmdGeneral", "tabGeneral", TXT_CFG_TAB_GENERAL},
    {"cmdAbout", "tabAbout", TXT_CFG_TAB_ABOUT},
}};

// ---- Which control holds which value of the form.
struct TEditBinding {
    const char *pName;
    QString F::*pValue;
};
const TEditBinding kEdits[] = {
    {"txtUserName", &F::sUserName},
    {"txtDisplayName", &F::sDisplayName},
    {"txtAuthLogin", &F::sAuthLogin},
    {"txtAuthPassword", &F::sAuthPassword},
    {"txtDomain", &F::sDomain},
    {"txtSIPProxy1", &F::sSIPProxy1},
    {"txtSIPProxyAlias1", &F::sSIPProxyAlias1},
    {"txtSIPProxy2", &F::sSIPProxy2},
    {"txtSIPProxyAlias2", &F::sSIPProxyAlias2},
    {"txtRegistrationExpiry", &F::sRegistrationExpiry},
    {"txtEnableKeepAlive", &F::sKeepAliveTime},
    {"txtDTMFVol", &F::sDTMFVol},
    {"txtSIPPort", &F::sSIPPort},
    {"txtRTPPort", &F::sRTPPort},
    {"txtCAFile", &F::sCAFile},
    {"txtSTUNServer", &F::sSTUNServer},
    {"txtTURNServer", &F::sTURNServer},
    {"txtTURNUser", &F::sTURNUser},
    {"txtTURNPassword", &F::sTURNPassword},
    {"txtPrefixTelURLRequest", &F::sTelURLDialPrefix},
    {"txtIntegratorTarget", &F::sIntegratorTarget},
    {"txtIntegratorSeparator1", &F::sIntegratorSeparator1},
    {"txtIntegratorSeparator2", &F::sIntegratorSeparator2},
    {"txtUserInfoName", &F::sUserInfoName},
    {"txtUserInfoMail", &F::sUserInfoMail},
};

struct TCheckBinding {
    const char *pName;
    bool F::*pValue;
};
const TCheckBinding kChecks[] = {
    {"chkSIPProxy2", &F::bAlternativeProxy},
    {"chkRegisterSIPProxy", &F::bRegisterToProxy},
    {"chkAvoidInvalidRequest", &F::bAvoidInvalidRequest},
    {"chkEnableEchoNoiseCancellation", &F::bEnableEchoNoiseCancellation},
    {"chkEnableAGC", &F::bEnableAGC},
    {"chkEnableMicBoost", &F::bEnableMicBoost},
    {"chkCatchTelURLRequest", &F::bEnableTelURLRequest},
    {"chkIntegratorEnabled", &F::bIntegratorEnabled},
    {"chkAutoAnswerEnabled", &F::bAutoAnswerOn},
    {"chkDNDEnabled", &F::bDNDOff},
    {"chkBlockOutgoingCalls", &F::bBlockOutgoingCalls},
    {"chkICE", &F::bICE},
};

struct TChoiceBinding {
    const char *pName;
    int F::*pValue;
};
const TChoiceBinding kChoices[] = {
    {"cboEnableKeepAlive", &F::nKeepAliveChoice},
    {"cboCallQOS", &F::nCallQOS},
    {"cboMediaQOS", &F::nMediaQOS},
    {"cboTransport", &F::nTransport},
    {"cboMediaEncryption", &F::nMediaEncryption},
    {"cboIntegratorMethod", &F::nIntegratorMethod},
};

struct TDeviceBinding {
    const char *pName;
    int F::*pRow;
    std::optional<QString> F::*pText;
};
const TDeviceBinding kDevices[] = {
    {"lstAudioIn", &F::nAudioDeviceIn, &F::sAudioDeviceIn},
    {"lstAudioOut", &F::nAudioDeviceOut, &F::sAudioDeviceOut},
    {"lstAudioRing", &F::nAudioDeviceRing, &F::sAudioDeviceRing},
};

// The voice-encryption choice, in TMediaEncryption_OPT order.
constexpr std::array<TMessageId, MEDIA_ENCRYPTION_NAMES.size()> kEncryptionChoices = {
    TXT_CFG_ENCRYPTION_NONE, TXT_CFG_ENCRYPTION_SRTP, TXT_CFG_ENCRYPTION_REQUIRED};

constexpr int kPageGroupTop = 8;
constexpr int kInnerGroupWidth = 440;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kHiddenTabRow = 22;  // the page control's top lies this far inside the toolbar

template <typename T>
T *Named(const QObject *pRoot, const char *pName)
{
    return pRoot->findChild<T *>(QLatin1String(pName));
}

}  // namespace ConfigurationTables
