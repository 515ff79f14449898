// The whole phone started in the test process (delivered skin, fake SIP
// component), registered and ready to dial. Window tests only (it needs
// the application object).
#pragma once

#include "QelBuildInfo.h"
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TPhoneProcess.h"
#include "untPrincipal.h"
#include "untValidate.h"
#include "untVax.h"

#include <QProcessEnvironment>

#include <memory>

class TRunningPhone {
public:
    // sRendezvousName empty: the phone runs without one.
    explicit TRunningPhone(const QString &sRendezvousName = QString(), const QStringList &vArguments = {})
    {
        fx.Provision("SIP", "SIPDomain", "pbx.local");
        fx.Provision("SIP", "SIPProxy", "pbx.local");
        fx.Provision("SIP", "SIPAuthLogin", "1001");
        fx.Provision("SIP", "SIPAuthPassword", "pw");
        TPhoneProcessServices services{fx.audio, fx.chooser, fx.configuration,
                                       QStringLiteral(QEL_BUILD_DIR "/"), fx.sAppDataFolder,
                                       QStringLiteral(QEL_SKIN_MD5),
                                       QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT),
                                       [this] {
                                           auto pAgent = std::make_unique<TFakeSIPUserAgent>();
                                           pUserAgent = pAgent.get();
                                           return pAgent;
                                       },
                                       vArguments, sRendezvousName};
        process = std::make_unique<TPhoneProcess>(services);
    }
    ~TRunningPhone() { Finish(); }

    // Starts and registers; false when the start failed.
    bool Start()
    {
        if (!process->Start() || pUserAgent == nullptr || pUserAgent->Events() == nullptr)
            return false;
        pUserAgent->Events()->OnSuccessToRegister();
        return MyVaxSIPInfo.tSIPState == STATE_ONLINE;
    }
    void Finish()
    {
        if (process)
            process->Finish();
    }
    // The address of the last call the phone placed, empty when none.
    [[nodiscard]] QString LastDialled() const
    {
        return DialCount() > 0 ? pUserAgent->Arg(QStringLiteral("Connect"), QStringLiteral("sToURI")).Text() : QString();
    }
    [[nodiscard]] int DialCount() const { return pUserAgent ? pUserAgent->Count(QStringLiteral("Connect")) : 0; }
    // Back to online after a dial, for the next one.
    void BackOnline() { MyVaxSIPInfo.tSIPState = STATE_ONLINE; }

    // Environment of another start of the program: the same rendezvous
    // folder, folders of its own for anything else, no screen.
    [[nodiscard]] QProcessEnvironment ChildEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), fx.dir.path() + QStringLiteral("/child-config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), fx.dir.path() + QStringLiteral("/child-data"));
        env.remove(QStringLiteral("QELPHONE_MANAGEMENT_URL"));
        return env;
    }

    TPhoneFixture fx;
    TFakeSIPUserAgent *pUserAgent = nullptr;
    std::unique_ptr<TPhoneProcess> process;
};
