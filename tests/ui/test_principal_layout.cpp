// The main window's controls, pictures and layouts, on the delivered skin.
#include "TQelApplication.h"
#include "TWindowFixture.h"
#include "untDialRules.h"
#include "untTranslate.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Saves what the window shows, for a reader of the build folder.
void SaveScreenshot(QWidget *pWindow, const QString &sName)
{
    const QString sFolder = QStringLiteral(QEL_BUILD_DIR "/screenshots");
    QDir().mkpath(sFolder);
    pWindow->grab().save(sFolder + QStringLiteral("/offscreen-") + sName + QStringLiteral(".png"));
}

}  // namespace

class TestPrincipalLayout : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TWindowFixture> m_pFx;

private slots:
    void init() { m_pFx = std::make_unique<TWindowFixture>(); }
    void cleanup() { m_pFx.reset(); }

    void EveryControlStandsAtItsPlace()
    {
        struct TPlace {
            const char *pName;
            QRect geometry;  // an empty size: only the position is fixed
        };
        const TPlace vPlaces[] = {
            {"imgBackGround", {0, 0, 310, 587}}, {"imgAppName", {8, 7, 190, 24}},
            {"imgMinimize", {237, 13, 31, 12}}, {"imgClose", {269, 13, 32, 12}},
            {"imgTopBar", {8, 35, 293, 20}}, {"lblStatus", {12, 37, 0, 0}},
            {"imgDisplay", {8, 55, 293, 148}}, {"lblName", {70, 60, 0, 0}},
            {"lblNumber", {70, 90, 0, 0}}, {"lblDuration", {115, 120, 80, 42}},
            {"imgMicrophone", {10, 58, 20, 20}}, {"imgSpeaker", {277, 58, 20, 20}},
            {"imgUpMic", {14, 80, 12, 12}}, {"imgUpSpk", {280, 80, 12, 12}},
            {"barMic", {9, 93, 25, 94}}, {"barSpk", {275, 93, 25, 94}},
            {"imgDownMic", {14, 188, 12, 12}}, {"imgDownSpk", {280, 188, 12, 12}},
            {"imgAutoAnswer", {33, 170, 26, 26}}, {"imgDoNotDisturb", {59, 170, 26, 26}},
            {"imgHold", {87, 170, 26, 26}}, {"imgRecording", {118, 170, 26, 26}},
            {"imgCallTransfer", {148, 170, 26, 26}}, {"imgCallPickup", {178, 170, 26, 26}},
            {"imgConference", {212, 170, 26, 26}}, {"imgVoiceMessage", {246, 170, 26, 26}},
            {"cboNumber", {8, 213, 293, 26}},
            {"imgD1", {8, 248, 98, 55}}, {"imgD2", {106, 248, 96, 55}}, {"imgD3", {202, 248, 99, 55}},
            {"imgD4", {8, 303, 98, 54}}, {"imgD5", {106, 303, 96, 54}}, {"imgD6", {202, 303, 99, 54}},
            {"imgD7", {8, 357, 98, 54}}, {"imgD8", {106, 357, 96, 54}}, {"imgD9", {202, 357, 99, 54}},
            {"imgDStar", {8, 411, 98, 54}}, {"imgD0", {106, 411, 96, 54}},
            {"imgDPoundKey", {202, 411, 99, 54}},
            {"imgCallHist", {8, 465, 98, 56}}, {"imgDial", {106, 465, 96, 56}},
            {"imgClear", {202, 465, 99, 56}}, {"imgConfig", {133, 529, 42, 42}},
            {"imgLogo", {206, 536, 90, 35}}, {"imgBgRinging", {8, 203, 293, 318}},
            {"imgRejectCall", {180, 420, 96, 56}},
        };
        for (const TPlace &place : vPlaces) {
            const QWidget *pControl = m_pFx->window->findChild<QWidget *>(QLatin1String(place.pName));
            QVERIFY2(pControl != nullptr, place.pName);
            QCOMPARE(pControl->pos(), place.geometry.topLeft());
            if (!place.geometry.size().isEmpty())
                QCOMPARE(pControl->size(), place.geometry.size());
        }
        QCOMPARE(m_pFx->window->findChild<QLabel *>("lblDateTime")->geometry().right() + 1, 296);
    }

    void FirstPicturesTextsAndBlockedKeys()
    {
        TfrmPrincipal &w = *m_pFx->window;
        QCOMPARE(w.findChild<QLabel *>("lblStatus")->text(), Msg(TXT_STATUS_UNREGISTERED));
        QCOMPARE(w.findChild<QSlider *>("barMic")->value(), MyVaxSIPInfo.nMicVol);
        QCOMPARE(w.findChild<QSlider *>("barSpk")->value(), MyVaxSIPInfo.nSpkVol);
        QVERIFY(MyWindowComponentInfo.bDialPadBlocked);
        struct TFirst {
            const char *pKey;
            int nPicture;
        };
        const TFirst vFirst[] = {{"imgD1", 0}, {"imgD5", 2}, {"imgD8", 4}, {"imgDPoundKey", 4},
                                 {"imgDial", 0}, {"imgClear", 0}, {"imgConfig", 0}, {"imgRejectCall", 2},
                                 {"imgMicrophone", 0}, {"imgSpeaker", 2}, {"imgDownSpk", 1},
                                 {"imgDoNotDisturb", 2}, {"imgVoiceMessage", 14}, {"imgCallPickup", 16}};
        for (const TFirst &first : vFirst)
            QVERIFY2(m_pFx->Key(first.pKey)->Picture() == first.nPicture, first.pKey);
        for (const char *pKey : {"imgD1", "imgDial", "imgClear", "imgHold", "imgMicrophone"})
            QVERIFY2(!m_pFx->Key(pKey)->isEnabled(), pKey);
        QVERIFY(m_pFx->Key("imgConfig")->isEnabled());
        QCOMPARE(m_pFx->Key("imgHold")->toolTip(), Msg(TXT_HINT_HOLD));
        SaveScreenshot(&w, QStringLiteral("blocked"));
    }

    // Each picture of every list exists in the skin and is drawn at exactly
    // its list's size.
    void EveryListPictureHasItsListSize()
    {
        int nPictures = 0;
        for (const TImageList *pList : m_pFx->window->ImageLists().All()) {
            for (int i = 0; i < pList->Count(); ++i) {
                const QString sName = pList->PictureName(i);
                if (sName.isEmpty())
                    continue;
                QSvgRenderer renderer(QStringLiteral(":/skin/images/") + sName + QStringLiteral(".svg"));
                QVERIFY2(renderer.isValid(), qPrintable(sName));
                QVERIFY2(renderer.defaultSize() == pList->Size(), qPrintable(pList->Name() + " " + sName));
                QCOMPARE(pList->Picture(i).size(), pList->Size());
                ++nPictures;
            }
        }
        QCOMPARE(m_pFx->window->ImageLists().imlImages26x26.IndexOf("imgCallTransfer-Send"), 11);
        QCOMPARE(m_pFx->window->ImageLists().imlImages60x60.PictureName(7), QStringLiteral("imgHistory"));
        QVERIFY(m_pFx->window->ImageLists().imlImages60x60.Picture(3).isNull());
    }

    // While blocked, hovering leaves the keypad, dial and clear keys alone;
    // the title keys, configuration and reject keys still change.
    void PicturesWhileBlocked()
    {
        struct TCase {
            const char *pKey;
            bool bChangesWhileBlocked;
        };
        const TCase vCases[] = {{"imgD5", false}, {"imgDial", false}, {"imgClear", false},
                                {"imgMinimize", true}, {"imgClose", true}, {"imgConfig", true},
                                {"imgRejectCall", true}};
        for (const bool bBlocked : {true, false}) {
            m_pFx->controller->BlockDialPadPanel(bBlocked);
            for (const TCase &c : vCases) {
                TPictureKey *pKey = m_pFx->Key(c.pKey);
                const TPicturePair pair = pKey->Pictures();
                TWindowFixture::Hover(pKey, true);
                const bool bChanges = !bBlocked || c.bChangesWhileBlocked;
                QVERIFY2(pKey->Picture() == (bChanges ? pair.nPressed : pair.nNormal), c.pKey);
                TWindowFixture::Hover(pKey, false);
                QVERIFY2(pKey->Picture() == pair.nNormal, c.pKey);
            }
        }
    }

    void DialKeyPicturesFollowTheState()
    {
        struct TCase {
            TVaxSIPState_OPT tState;
            int nHover;
        };
        for (const TCase c : {TCase{STATE_ONLINE, 1}, TCase{STATE_DIALING, 3}, TCase{STATE_INCALL, 3},
                              TCase{STATE_RINGING, 1}, TCase{STATE_DIAL_BUSY, 1}}) {
            m_pFx->SetState(c.tState);
            TWindowFixture::Hover(m_pFx->Key("imgDial"), true);
            QCOMPARE(m_pFx->Key("imgDial")->Picture(), c.nHover);
            TWindowFixture::Hover(m_pFx->Key("imgDial"), false);
        }
    }

    void RingingLayoutAndBack()
    {
        m_pFx->SetState(STATE_ONLINE);
        SaveScreenshot(m_pFx->window.get(), QStringLiteral("idle"));
        const char *vNormalOnly[] = {"cboNumber", "imgD1", "imgD5", "imgD0", "imgDPoundKey", "imgCallHist",
                                     "imgClear"};
        const char *vRingingOnly[] = {"imgRejectCall", "imgBgRinging"};
        auto control = [this](const char *pName) {
            return m_pFx->window->findChild<QWidget *>(QLatin1String(pName));
        };
        for (const bool bRinging : {true, false}) {
            QVERIFY(m_pFx->controller->SetRingMode(bRinging));
            for (const char *pName : vNormalOnly)
                QVERIFY2(control(pName)->isVisible() == !bRinging, pName);
            for (const char *pName : vRingingOnly)
                QVERIFY2(control(pName)->isVisible() == bRinging, pName);
            QVERIFY(control("imgDial")->isVisible());
            QCOMPARE(control("imgDial")->pos(), bRinging ? QPoint(30, 420) : QPoint(106, 465));
            QCOMPARE(control("imgRejectCall")->pos(), QPoint(180, 420));
            if (bRinging) {
                MyVaxSIPInfo.tSIPState = STATE_RINGING;
                MyVaxSIPInfo.sNumber = QStringLiteral("1003");
                m_pFx->controller->SetState(false, 0);
                SaveScreenshot(m_pFx->window.get(), QStringLiteral("ringing"));
            }
        }
    }

    void DragOnTheNameLineMovesByThePointerTravelThenKeysAct()
    {
        m_pFx->SetState(STATE_ONLINE);
        m_pFx->window->SetlblName(QStringLiteral("Ana"));
        QWidget *pName = m_pFx->window->findChild<QLabel *>("lblName");
        const QPoint start = m_pFx->window->pos();
        QTest::mousePress(pName, Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(42, -7), pName->mapToGlobal(QPointF(42, -7)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pName, &move);
        QCOMPARE(m_pFx->window->pos(), start + QPoint(37, -12));
        TWindowFixture::Click(m_pFx->Key("imgD7"));  // the drag is not over: the guard holds
        QVERIFY(MyWindowComponentInfo.sDigits.isEmpty());
        QTest::mouseRelease(pName, Qt::LeftButton, {}, QPoint(5, 5));
        TWindowFixture::Click(m_pFx->Key("imgD7"));
        QCOMPARE(MyWindowComponentInfo.sDigits, QStringLiteral("7"));
        QCOMPARE(m_pFx->Digits(), QStringList{"7"});
    }

    // Without a tray host, tray messages show inside the window for their time.
    void TrayMessagesWithoutATrayShowInTheWindow()
    {
        QVERIFY(!m_pFx->window->HasTray());
        QLabel *pNotice = m_pFx->window->Notice();
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYINFO, QStringLiteral("   "), 1);
        QVERIFY(!pNotice->isVisible());
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYERROR, QStringLiteral("3003 - audio"), 0);
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYWARNING, QStringLiteral("second"), 1);
        QVERIFY(pNotice->isVisible());
        QVERIFY(pNotice->text().contains("3003 - audio") && pNotice->text().contains("second"));
        QVERIFY(pNotice->text().contains("Qel Phone"));
        SaveScreenshot(m_pFx->window.get(), QStringLiteral("notice"));
        QTRY_VERIFY_WITH_TIMEOUT(!pNotice->text().contains("3003"), 1500);  // 0 s + 1 s
        QVERIFY(pNotice->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!pNotice->isVisible(), 2500);
        // Minimising keeps a way back when there is no tray.
        TWindowFixture::Click(m_pFx->window->MinimizeKey());
        QVERIFY(!m_pFx->window->isHidden());
    }

    // The feature and mute keys, sliders and arrows reach the controller's rules.
    void FeatureKeysAndVolumeControlsAct()
    {
        m_pFx->SetState(STATE_INCALL);
        TWindowFixture::Hover(m_pFx->Key("imgHold"), true);
        QCOMPARE(m_pFx->Key("imgHold")->Picture(), 5);
        TWindowFixture::Hover(m_pFx->Key("imgHold"), false);
        QCOMPARE(m_pFx->Key("imgHold")->Picture(), 4);
        TWindowFixture::Hover(m_pFx->Key("imgConference"), true);  // only when idle
        QCOMPARE(m_pFx->Key("imgConference")->Picture(), 12);

        auto *pMic = m_pFx->window->findChild<QSlider *>("barMic");
        for (const bool bMuted : {true, false}) {
            TWindowFixture::Click(m_pFx->Key("imgMicrophone"));
            QCOMPARE(m_pFx->Key("imgMicrophone")->Picture(), bMuted ? 1 : 0);
            QCOMPARE(pMic->isEnabled(), !bMuted);
        }
        pMic->setValue(10);
        TWindowFixture::Click(m_pFx->Key("imgUpMic"));
        QCOMPARE(pMic->value(), 10);
        TWindowFixture::Click(m_pFx->Key("imgDownMic"));
        QCOMPARE(pMic->value(), 9);
        QCOMPARE(MyVaxSIPInfo.nMicVol, 9);
        m_pFx->window->findChild<QSlider *>("barSpk")->setValue(4);
        QCOMPARE(MyVaxSIPInfo.nRingVol, 40);

        m_pFx->SetState(STATE_ONLINE);
        m_pFx->ua.Clear();
        TWindowFixture::Click(m_pFx->Key("imgCallPickup"));
        QCOMPARE(m_pFx->ua.Arg("Connect", "sToURI"), QStringLiteral("sip:*960@pbx.local"));
    }

    void InCallLook()
    {
        m_pFx->SetState(STATE_INCALL);
        m_pFx->window->SetlblName(QStringLiteral("1003"));
        m_pFx->window->SetlblNumber(QStringLiteral("1003"));
        m_pFx->window->SetlblDuration(QStringLiteral("01:42"));
        m_pFx->window->SetimgDialPicture(2);
        m_pFx->window->SetimgCallTransferPicture(11);
        SaveScreenshot(m_pFx->window.get(), QStringLiteral("incall"));
        QCOMPARE(m_pFx->Key("imgDial")->Picture(), 2);
        QCOMPARE(m_pFx->Key("imgCallTransfer")->Picture(), 11);
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestPrincipalLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_principal_layout.moc"
