// The controller's rules for requests from outside the phone: the check of
// an offered caller, the integrator that hands a caller's record on, and the
// commands the telephony server sends by NOTIFY.
#include "untValidate.h"

#include "untExecIntegratorThread.h"
#include "untNotify.h"
#include "untSourceCheck.h"
#include "untUtil.h"
#include "untVax.h"
#include "untViewPorts.h"

#include <QDebug>

// ---- Caller check ----------------------------------------------------------------------------

bool TValidate::ValidateFromURI(const QString &sFromURI)
{
    try {
        const TConfigInfo &cfg = MyConfigInfo;
        TCallerFacts facts;
        facts.sFromURI = sFromURI;
        facts.sSource = Adapter().LastInviteSource();
        facts.sRegistrar = Adapter().RegistrarAddress();
        facts.vProxies = QStringList{cfg.sSIPProxy1, cfg.sSIPProxy2};
        facts.vTargets = ProxyAddressCache().Targets(cfg.sSIPProxyDefault);
        const QString sRefusal = CallerRefusal(facts);
        if (sRefusal.isEmpty())
            return true;
        // Nothing shows on screen: this line tells an administrator why the
        // phone did not ring.
        qWarning().noquote() << "caller check: call refused:" << sRefusal;
        return false;
    } catch (...) {
        return false;
    }
}

// ---- Integrator ------------------------------------------------------------------------------

bool TValidate::Integrator(const QString &sText)
{
    try {
        const TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
        if (!integrator.bEnabled)
            return true;
        const QString sTrimmed = sText.trimmed();
        if (sTrimmed.isEmpty())
            return true;
        TExecIntegratorThread::Start(TExecIntegratorThread(
            integrator.nMethod, integrator.sTarget,
            IntegratorText(sTrimmed, integrator.sSeparator1, integrator.sSeparator2)));
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Remote control by NOTIFY ----------------------------------------------------------------

bool TValidate::PushSIPMsgNotify(const QString &sMsg, const QString &sSourceAddress)
{
    try {
        if (m_pSIPMsgNotify)
            m_pSIPMsgNotify->PushSIPMsgNotify(
                sMsg, sSourceAddress,
                TNotifyAccount{MyConfigInfo.sAuthLogin, MyConfigInfo.sSIPProxyDefault,
                               m_pAdapter ? m_pAdapter->RegistrarAddress() : QString()});
        return true;
    } catch (...) {
        return true;
    }
}

bool TValidate::StartNotifyPoller()
{
    try {
        if (m_pSIPMsgNotify)
            return true;
        TNotifyGuiSteps steps{
            [this](const TNotifyWorkerData &data) { ExecuteNotifyDial(data.sDest); },
            [this](const TNotifyWorkerData &) { ExecuteNotifyHangUp(); },
            [this](TTrayMessages_OPT tType, const QString &sText, int nSeconds) {
                ShowTrayIconMessage(tType, sText, nSeconds);
            },
        };
        m_pSIPMsgNotify =
            std::make_unique<TSIPMsgNotify>(std::make_unique<TNotifyWorkers>(std::move(steps)), ProxyAddressCache());
        return m_pSIPMsgNotify->Start();
    } catch (...) {
        return false;
    }
}

void TValidate::StopNotifyPoller()
{
    try {
        if (m_pSIPMsgNotify)
            m_pSIPMsgNotify->Stop();
        m_pSIPMsgNotify.reset();
    } catch (...) {
    }
}

bool TValidate::ExecuteNotifyDial(const QString &sDest)
{
    try {
        if (sDest.trimmed().isEmpty())
            return true;
        View().tryPrincipalClick();
        SetWindowFlash(true);
        const QString sNumber = KeepDialChars(sDest);
        MyWindowComponentInfo.sDigits = sNumber;  // the box's number is the typed one
        View().SetcboNumberText(sNumber);
        Dial(sNumber);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::ExecuteNotifyHangUp()
{
    try {
        HangUp(false, false, false);
        return true;
    } catch (...) {
        return false;
    }
}
