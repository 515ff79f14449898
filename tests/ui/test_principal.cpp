/*
 * Runs the main window against a fixture phone and checks its shape, its ways of closing and its
 * survival of an error. Before each test init() builds fixture, controller and window in that
 * order, since each is made from the one before, and cleanup() destroys them in reverse. A test
 * sets the presenter's answer before the click that asks for it. It then reads the outcome from
 * the recorded boxes, the global records and the settings file.
 */
#include "TPhoneFixture.h"
#include "TPictureKey.h"
#include "TQelApplication.h"
#include "untPrincipal.h"
#include "untValidate.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// An object whose event handler fails, as a faulty window handler would.
class TFaultyReceiver final : public QObject {
public:
    bool event(QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::User)
            throw std::runtime_error("broken handler");
        return QObject::event(pEvent);
    }
};

}  // namespace

class TestPrincipal : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TPhoneFixture> m_pFixture;
    std::unique_ptr<TValidate> m_pController;
    std::unique_ptr<TfrmPrincipal> m_pWindow;

    void StartPhone()
    {
        m_pFixture = std::make_unique<TPhoneFixture>();
        m_pController = std::make_unique<TValidate>(m_pFixture->Services());
        m_pController->Create();
        QVERIFY(!m_pController->IsTerminationRequested());
        // Boxes recorded during start-up are dropped, because the tests count them: one after the
        // close key, none at the end of a session.
        m_pFixture->presenter.vBoxes.clear();
        // Marker values that the saving tests read back from the settings as "8" and "5511".
        MyVaxSIPInfo.nMicVol = 8;
        MyWindowComponentInfo.vLastCalls[0] = QStringLiteral("5511");
        m_pWindow = std::make_unique<TfrmPrincipal>(*m_pController);
        m_pWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
    }

    void Click(QWidget *pWidget)
    {
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, pWidget->rect().center());
    }

private slots:
    void init() { StartPhone(); }

    void cleanup()
    {
        m_pWindow.reset();
        m_pController.reset();
        m_pFixture.reset();
    }

    void ShellIsABorderlessRoundedWindow()
    {
        QCOMPARE(m_pWindow->size(), QSize(310, 587));
        QVERIFY(m_pWindow->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_pWindow->windowTitle(), QStringLiteral("Qel Phone"));
        const QRegion mask = m_pWindow->mask();
        QVERIFY(mask.contains(QPoint(155, 293)));
        QVERIFY(mask.contains(QPoint(155, 1)));
        QVERIFY(mask.contains(QPoint(1, 293)));
        for (const QPoint corner : {QPoint(1, 1), QPoint(308, 1), QPoint(1, 585), QPoint(308, 585)})
            QVERIFY2(!mask.contains(corner), "corners are cut round");
        // The cut must stay at the corner itself: (1, 1) is outside the mask, but 19 pixels in on
        // the same diagonal is inside again.
        QVERIFY(mask.contains(QPoint(19, 19)));
    }

    void CloseKeyAnsweredNoKeepsThePhoneRunning()
    {
        m_pFixture->presenter.vAnswers = {ID_NO};
        Click(m_pWindow->CloseKey());
        QCOMPARE(m_pFixture->presenter.vBoxes.size(), size_t(1));
        QCOMPARE(m_pFixture->presenter.vBoxes[0].nKind, MB_KIND_YESNO);
        QCOMPARE(m_pFixture->presenter.vBoxes[0].sText, Msg(TXT_CONFIRM_CLOSE));
        QVERIFY(m_pWindow->isVisible());
        QVERIFY(!MyWindowComponentInfo.bCanClose);
        QVERIFY(MyAppInfo.bIsRunning);
        // The settings file must not exist yet, so its absence shows that the refused close saved
        // nothing.
        QVERIFY(!QFileInfo::exists(m_pFixture->SettingsFile()));
    }

    void CloseRequestWithoutConfirmationIsRefused()
    {
        // QWidget::close() returns false when the window ignores its close event, so the refusal
        // shows in the result as well as in the window staying visible.
        QVERIFY(!m_pWindow->close());
        QVERIFY(m_pWindow->isVisible());
        QVERIFY(MyAppInfo.bIsRunning);
        QVERIFY(!QFileInfo::exists(m_pFixture->SettingsFile()));
    }

    void CloseKeyAnsweredYesSavesAndGivesTheEngineItsGrace()
    {
        m_pFixture->presenter.vAnswers = {ID_YES};
        QElapsedTimer timer;
        timer.start();
        Click(m_pWindow->CloseKey());
        QVERIFY(!m_pWindow->isVisible());
        QVERIFY(!MyAppInfo.bIsRunning);
        QVERIFY(MyAppInfo.nTimesToClose >= 4);
        QCOMPARE(m_pFixture->ReadPlain("APP", "MIC_VOL"), QStringLiteral("8"));
        QCOMPARE(m_pFixture->ReadPlain("LASTCALLS", "CALL_0"), QStringLiteral("5511"));
    }

    void SessionEndClosesWithoutAskingAndSaves()
    {
        QVERIFY(m_pWindow->ExecQueryEndSession());
        QVERIFY(m_pFixture->presenter.vBoxes.empty());
        QVERIFY(MyAppInfo.bForceAppTerminate);
        QVERIFY(!m_pWindow->isVisible());
        QCOMPARE(m_pFixture->ReadPlain("APP", "MIC_VOL"), QStringLiteral("8"));
    }

    void EscapedErrorIsShownAndThePhoneRunsOn()
    {
        auto *pApp = dynamic_cast<TQelApplication *>(QCoreApplication::instance());
        QVERIFY(pApp);
        pApp->SetErrorHandler(&TfrmPrincipal::TrataExceptionGeral);
        TFaultyReceiver receiver;
        // Posted rather than sent, so that the throw happens while processEvents() delivers it
        // through the application, where the handler set above has to receive it. The queue owns
        // and deletes the event.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(m_pFixture->presenter.Texts(),
                 QStringList{QStringLiteral("1001 - O sistema gerou um log de erro!\rbroken handler")});
        QVERIFY(m_pWindow->isVisible());
        pApp->SetErrorHandler({});
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    // Tests close the last window; without this Qt would ask the application to quit while later
    // tests still need it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestPrincipal test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_principal.moc"
