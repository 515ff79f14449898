// The real main window on the controller and adapter, over the fake SIP
// component, with the delivered skin: for the window tests (offscreen).
#pragma once

#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TPictureKey.h"
#include "untPrincipal.h"
#include "untValidate.h"
#include "untVax.h"

#include <QComboBox>
#include <QLineEdit>
#include <QResource>
#include <QtTest>

#include <memory>

class TWindowFixture {
public:
    TWindowFixture()
    {
        // The fixture's program folder holds a stand-in skin file: take the
        // pictures from the delivered one.
        static const bool bSkin = QResource::registerResource(QStringLiteral(QEL_BUILD_DIR "/Lib/SkinQel.asz"));
        (void)bSkin;
        controller = std::make_unique<TValidate>(fx.Services());
        controller->Create();
        fx.presenter.vBoxes.clear();
        vax = std::make_unique<TVax>(ua, *controller);
        controller->AttachAdapter(vax.get());
        MyConfigInfo.sUserName = QStringLiteral("1001");
        MyConfigInfo.sSIPProxyDefault = QStringLiteral("pbx.local");
        window = std::make_unique<TfrmPrincipal>(*controller);
        controller->AttachView(window.get());
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        QCoreApplication::processEvents();
    }
    ~TWindowFixture()
    {
        controller->AttachView(nullptr);
        controller->AttachAdapter(nullptr);
    }

    // The phone in a state, its keys enabled as the controller sets them.
    void SetState(TVaxSIPState_OPT tState)
    {
        MyVaxSIPInfo.tSIPState = tState;
        controller->SetState(false, 0);
    }
    [[nodiscard]] TPictureKey *Key(const char *pName) const { return window->Key(pName); }
    [[nodiscard]] QLineEdit *Box() const { return window->DialBox()->lineEdit(); }
    [[nodiscard]] QStringList Digits() const
    {
        QStringList vDigits;
        for (const auto &call : ua.vCalls)
            if (call.sOperation == QLatin1String("DigitDTMF"))
                vDigits << call.Arg("sDigit").Text();
        return vDigits;
    }
    static void Click(QWidget *pWidget)
    {
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, pWidget->rect().center());
    }
    static void Hover(QWidget *pWidget, bool bEnter)
    {
        if (bEnter) {
            QEnterEvent enter(QPointF(2, 2), pWidget->mapToGlobal(QPointF(2, 2)), pWidget->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(pWidget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(pWidget, &leave);
        }
    }

    TPhoneFixture fx;
    TFakeSIPUserAgent ua;
    std::unique_ptr<TValidate> controller;
    std::unique_ptr<TVax> vax;
    std::unique_ptr<TfrmPrincipal> window;
};
