// The main window's controls, pictures and layouts, on the delivered skin.
#include "TQelApplication.h"
#include "TWindowFixture.h"
#include "untDialRules.h"
#include "untFeatureKeys.h"
#include "untMainTimers.h"
#include "untViewPorts.h"
#include "untTranslate.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QSvgRenderer>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// Saves what the window shows, for a reader of the build folder.
void SaveScreenshot(QWidget *pWindow, const QString &sName)
{
    // The folder is made first because saving a pixmap does not create one; mkpath also succeeds
    // when the folder is already there. Neither result is looked at, so a picture that cannot be
    // written leaves the test's outcome alone.
    const QString sFolder = QStringLiteral(QEL_BUILD_DIR "/screenshots");
    QDir().mkpath(sFolder);
    // grab() draws the widget and its children into a pixmap, so no real screen is needed. The
    // name "idle" becomes offscreen-idle.png, and the suffix selects the format.
    pWindow->grab().save(sFolder + QStringLiteral("/offscreen-") + sName + QStringLiteral(".png"));
}

}  // namespace

// Each slot works on a window of its own, but the phone's state is also read and written directly
// in the shared MyVaxSIPInfo and MyWindowComponentInfo, outside the fixture's members. A slot
// therefore sets the state it depends on before it acts.
class TestPrincipalLayout : public QObject {
    Q_OBJECT
private:
    // Owns the window, the controller and the fake SIP component the slots work on. It is filled
    // only between init() and cleanup().
    std::unique_ptr<TWindowFixture> m_pFx;

private slots:
    // Qt Test calls init() before each slot and cleanup() after it, even when a failed check made
    // the slot return early, so no slot inherits another's window.
    void init() { m_pFx = std::make_unique<TWindowFixture>(); }
    void cleanup() { m_pFx.reset(); }

    void EveryControlStandsAtItsPlace()
    {
        struct TPlace {
            const char *pName;
            QRect geometry;  // an empty size: only the position is fixed
        };
        // Positions are relative to the control's parent. The keypad tiles without gaps: columns 8
        // + 98 = 106, 106 + 96 = 202 and 202 + 99 = 301, rows 248, 303, 357, 411 and 465, the last
        // ending at 465 + 56 = 521. imgBgRinging covers exactly that area and the number box above
        // it: 8 + 293 = 301 and 203 + 318 = 521. Moving one key therefore means checking its
        // neighbours and the ringing background.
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
            // Controls are found by object name, so renaming one fails here with the name that was
            // looked for.
            const QWidget *pControl = m_pFx->window->findChild<QWidget *>(QLatin1String(place.pName));
            QVERIFY2(pControl != nullptr, place.pName);
            QCOMPARE(pControl->pos(), place.geometry.topLeft());
            // QSize counts as empty when either side is zero or less, so the {x, y, 0, 0} rows
            // such as lblStatus skip the size check.
            if (!place.geometry.size().isEmpty())
                QCOMPARE(pControl->size(), place.geometry.size());
        }
        // Only the right edge is fixed here; the label's width is left open. QRect::right() is
        // left + width - 1, the last column inside, so 296 means that the last column is 295.
        QCOMPARE(m_pFx->window->findChild<QLabel *>("lblDateTime")->geometry().right() + 1, 296);
    }

    // No state is set first: these are the looks of a window that has just been built, with the
    // dial pad still blocked.
    void FirstPicturesTextsAndBlockedKeys()
    {
        TfrmPrincipal &w = *m_pFx->window;
        QCOMPARE(w.findChild<QLabel *>("lblStatus")->text(), Msg(TXT_STATUS_UNREGISTERED));
        // The sliders are compared with the shared volumes rather than with fixed numbers, so the
        // check survives a change of the defaults.
        QCOMPARE(w.findChild<QSlider *>("barMic")->value(), MyVaxSIPInfo.nMicVol);
        QCOMPARE(w.findChild<QSlider *>("barSpk")->value(), MyVaxSIPInfo.nSpkVol);
        QVERIFY(MyWindowComponentInfo.bDialPadBlocked);
        struct TFirst {
            const char *pKey;
            int nPicture;
        };
        // Keys without a picture constant show their list's picture of that name.
        const TImageLists &lists = w.ImageLists();
        // A picture is an index into the list of the key's own size, so equal numbers for keys of
        // different sizes mean different pictures. Looking the name up in the matching list is
        // what makes the comparison meaningful.
        const TFirst vFirst[] = {
            {"imgD1", lists.imlImages98x55.IndexOf("imgD1-Normal")},
            {"imgD5", lists.imlImages96x54.IndexOf("imgD5-Normal")},
            {"imgD8", lists.imlImages96x54.IndexOf("imgD8-Normal")},
            {"imgDPoundKey", lists.imlImages99x54.IndexOf("imgDPoundKey-Normal")},
            {"imgDial", PIC_imgDilal_Normal},
            {"imgClear", lists.imlImages99x56.IndexOf("imgClear-Normal")},
            {"imgConfig", lists.imlImages42x42.IndexOf("imgConfig-Normal")},
            {"imgRejectCall", PIC_imgHangup_Normal},
            {"imgMicrophone", PIC_imgMicrophone},
            {"imgSpeaker", PIC_imgVolume},
            {"imgDownSpk", lists.imlImages12x12.IndexOf("imgDown")},
            {"imgDoNotDisturb", PIC_imgDoNotDisturb_Normal},
            {"imgVoiceMessage", PIC_imgVoiceMessage_Normal},
            {"imgCallPickup", PIC_imgCallCapture_Normal},
        };
        for (const TFirst &first : vFirst)
            QVERIFY2(m_pFx->Key(first.pKey)->Picture() == first.nPicture, first.pKey);
        // Blocking disables the keys themselves, not just their pictures; the configuration key is
        // the exception and stays usable.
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
                // An empty name is a gap: the index is taken but has no picture, and Picture()
                // gives a null pixmap for it, as index 3 of the 60x60 list shows below. Gaps keep
                // the indexes after them in place.
                if (sName.isEmpty())
                    continue;
                QSvgRenderer renderer(QStringLiteral(":/skin/images/") + sName + QStringLiteral(".svg"));
                QVERIFY2(renderer.isValid(), qPrintable(sName));
                // defaultSize() is the size the SVG file itself declares. Equal to the list's
                // size, the drawing needs no scaling.
                QVERIFY2(renderer.defaultSize() == pList->Size(), qPrintable(pList->Name() + " " + sName));
                QCOMPARE(pList->Picture(i).size(), pList->Size());
                ++nPictures;
            }
        }
        // Spot checks of the numbering: a picture inserted or removed ahead of these would shift
        // every later index, and code that selects pictures by number would show the wrong one.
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
        // Both rounds run on the same window, blocked first, so the second also proves that
        // unblocking gives the hover pictures back.
        for (const bool bBlocked : {true, false}) {
            m_pFx->controller->BlockDialPadPanel(bBlocked);
            for (const TCase &c : vCases) {
                TPictureKey *pKey = m_pFx->Key(c.pKey);
                // The pair is read after the block was changed and for each key afresh, so the
                // check compares against whatever pictures the key holds at that moment.
                const TPicturePair pair = pKey->Pictures();
                TWindowFixture::Hover(pKey, true);
                // Blocked, imgD5 gives false || false and must keep its normal picture, while
                // imgClose gives false || true and must change. Unblocked, the left side is true
                // and every key changes.
                const bool bChanges = !bBlocked || c.bChangesWhileBlocked;
                QVERIFY2(pKey->Picture() == (bChanges ? pair.nPressed : pair.nNormal), c.pKey);
                TWindowFixture::Hover(pKey, false);
                QVERIFY2(pKey->Picture() == pair.nNormal, c.pKey);
            }
        }
    }

    // The dial key has two faces: the hang-up pictures while a call is being dialled or is
    // connected, the dial pictures when idle, ringing or busy.
    void DialKeyPicturesFollowTheState()
    {
        struct TCase {
            TVaxSIPState_OPT tState;
            int nHover;
        };
        for (const TCase c : {TCase{STATE_ONLINE, PIC_imgDilal_Pressed}, TCase{STATE_DIALING, PIC_imgHangup_Pressed},
                              TCase{STATE_INCALL, PIC_imgHangup_Pressed}, TCase{STATE_RINGING, PIC_imgDilal_Pressed},
                              TCase{STATE_DIAL_BUSY, PIC_imgDilal_Pressed}}) {
            m_pFx->SetState(c.tState);
            TWindowFixture::Hover(m_pFx->Key("imgDial"), true);
            QCOMPARE(m_pFx->Key("imgDial")->Picture(), c.nHover);
            // The pointer leaves before the next state is set, so each case begins with a fresh
            // entry instead of a hover left over from the one before.
            TWindowFixture::Hover(m_pFx->Key("imgDial"), false);
        }
    }

    void RingingLayoutAndBack()
    {
        // A new window starts blocked; going online first gives the normal layout for the picture
        // and a known start for the ringing round.
        m_pFx->SetState(STATE_ONLINE);
        SaveScreenshot(m_pFx->window.get(), QStringLiteral("idle"));
        const char *vNormalOnly[] = {"cboNumber", "imgD1", "imgD5", "imgD0", "imgDPoundKey", "imgCallHist",
                                     "imgClear"};
        const char *vRingingOnly[] = {"imgRejectCall", "imgBgRinging"};
        auto control = [this](const char *pName) {
            return m_pFx->window->findChild<QWidget *>(QLatin1String(pName));
        };
        // The round with false is the way back: every control hidden or moved by ringing has to
        // return to its normal place.
        for (const bool bRinging : {true, false}) {
            QVERIFY(m_pFx->controller->SetRingMode(bRinging));
            for (const char *pName : vNormalOnly)
                QVERIFY2(control(pName)->isVisible() == !bRinging, pName);
            for (const char *pName : vRingingOnly)
                QVERIFY2(control(pName)->isVisible() == bRinging, pName);
            QVERIFY(control("imgDial")->isVisible());
            // The dial key is shared by both layouts and moves. Ringing, it stands level with the
            // reject key: from x 30 with its width of 96 it ends at 126, clear of the reject key
            // at 180.
            QCOMPARE(control("imgDial")->pos(), bRinging ? QPoint(30, 420) : QPoint(106, 465));
            // The reject key does not move; only its visibility changes between the two layouts.
            QCOMPARE(control("imgRejectCall")->pos(), QPoint(180, 420));
            if (bRinging) {
                // Nothing is checked from here to the end of the block: it only puts a ringing
                // caller on the window for the screenshot. The state is not put back before the
                // second round, which relies on SetRingMode(false) alone.
                MyVaxSIPInfo.tSIPState = STATE_RINGING;
                MyVaxSIPInfo.sNumber = QStringLiteral("1003");
                m_pFx->controller->SetState(false, 0);
                SaveScreenshot(m_pFx->window.get(), QStringLiteral("ringing"));
            }
        }
    }

    // A drag on any surface moves the window by the pointer's travel, and
    // while it lasts a key under the pointer does nothing: a click right
    // after a drag move is part of the drag. Once it ends, the key acts.
    void KeysWaitForTheDragToEnd()
    {
        m_pFx->SetState(STATE_ONLINE);
        // The second row drags by this label, so it is given a text to show.
        m_pFx->window->SetlblName(QStringLiteral("Ana"));
        m_pFx->fx.presenter.vAnswers = {ID_NO};  // the close key asks; the phone stays
        struct TRow {
            const char *pSurface;
            QPoint press, moveTo;  // in the surface
            const char *pKey;
            // Returns the whole effect so far as one text, not just the latest click. That lets a
            // row compare before and after the drag, and shows a click that acted twice.
            std::function<QString()> effect;  // what the key's clicks have done so far
            QString sAfter;                   // ... once a click after the drag has acted
        };
        // One box gives its plain text; a second one would add a bar and the text again and no
        // longer match sAfter.
        auto shownBoxes = [this] { return m_pFx->fx.presenter.Texts().join(QLatin1Char('|')); };
        // Typed digits stand left of the slash and the fixture's Digits() right of it, so "7/7"
        // means that one click put a single 7 in both places.
        auto typedAndSent = [this] {
            return MyWindowComponentInfo.sDigits + QLatin1Char('/') + m_pFx->Digits().join(QString());
        };
        // The travel is moveTo minus press: (20, 30) for the background and (37, -12) for the
        // label. The second ends above the label's top edge, so a drag has to go on after the
        // pointer has left the surface it began on.
        const TRow vRows[] = {
            {"imgBackGround", {150, 300}, {170, 330}, "imgClose", shownBoxes, Msg(TXT_CONFIRM_CLOSE)},
            {"lblName", {5, 5}, {42, -7}, "imgD7", typedAndSent, QStringLiteral("7/7")},
        };
        for (const TRow &row : vRows) {
            QWidget *pSurface = m_pFx->window->findChild<QWidget *>(QLatin1String(row.pSurface));
            QVERIFY2(pSurface != nullptr, row.pSurface);
            const QPoint start = m_pFx->window->pos();
            const QString sBefore = row.effect();
            QTest::mousePress(pSurface, Qt::LeftButton, {}, row.press);
            // The event is built by hand to say that the left button is still held: a move has no
            // button of its own, hence NoButton, followed by the held LeftButton. The global
            // position is worked out before the window moves, while it still matches the local
            // one.
            QMouseEvent move(QEvent::MouseMove, QPointF(row.moveTo), pSurface->mapToGlobal(QPointF(row.moveTo)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pSurface, &move);
            QCOMPARE(m_pFx->window->pos(), start + row.moveTo - row.press);
            // The surface has been pressed but not released, so the drag is still on and this
            // click must change nothing.
            TWindowFixture::Click(m_pFx->Key(row.pKey));
            QVERIFY2(row.effect() == sBefore, row.pSurface);
            // The release ends the drag. The same click on the same key now has to act, which
            // shows that it was the drag that held it back.
            QTest::mouseRelease(pSurface, Qt::LeftButton, {}, row.moveTo);
            TWindowFixture::Click(m_pFx->Key(row.pKey));
            QCOMPARE(row.effect(), row.sAfter);
        }
    }

    // Without a tray host, tray messages show inside the window for their time.
    void TrayMessagesWithoutATrayShowInTheWindow()
    {
        // A precondition: with a tray the messages would not have to appear in the window, and the
        // checks below would test nothing.
        QVERIFY(!m_pFx->window->HasTray());
        QLabel *pNotice = m_pFx->window->Notice();
        // A text of blanks alone shows no notice, even though it is given a time of 1.
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYINFO, QStringLiteral("   "), 1);
        QVERIFY(!pNotice->isVisible());
        // Two messages share one notice. The first has time 0 and must go while the second, with
        // time 1, stays; the notice itself hides only with the last of them.
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYERROR, QStringLiteral("3003 - audio"), 0);
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYWARNING, QStringLiteral("second"), 1);
        QVERIFY(pNotice->isVisible());
        QVERIFY(pNotice->text().contains("3003 - audio") && pNotice->text().contains("second"));
        QVERIFY(pNotice->text().contains("Qel Phone"));
        SaveScreenshot(m_pFx->window.get(), QStringLiteral("notice"));
        // The checks above run before the test returns to the event loop, so no timer can remove a
        // message too early. QTRY_VERIFY runs events while it waits, which lets the messages
        // expire.
        QTRY_VERIFY_WITH_TIMEOUT(!pNotice->text().contains("3003"), 1500);  // 0 s + 1 s
        QVERIFY(pNotice->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!pNotice->isVisible(), 2500);
        // Minimising keeps a way back when there is no tray.
        TWindowFixture::Click(m_pFx->window->MinimizeKey());
        // A minimised window does not count as hidden; isHidden() would be true only if the key
        // had hidden it, and without a tray nothing could bring it back.
        QVERIFY(!m_pFx->window->isHidden());
    }

    // The feature keys' pictures follow the pointer, and a click reaches the
    // controller's rules.
    void FeatureKeysAct()
    {
        m_pFx->SetState(STATE_INCALL);
        TWindowFixture::Hover(m_pFx->Key("imgHold"), true);
        QCOMPARE(m_pFx->Key("imgHold")->Picture(), PIC_imgHold_Pressed);
        TWindowFixture::Hover(m_pFx->Key("imgHold"), false);
        QCOMPARE(m_pFx->Key("imgHold")->Picture(), PIC_imgHold_Normal);
        TWindowFixture::Hover(m_pFx->Key("imgConference"), true);  // only when idle
        QCOMPARE(m_pFx->Key("imgConference")->Picture(), PIC_imgConference_Normal);

        m_pFx->SetState(STATE_ONLINE);
        // Forget what the change of state may have recorded, so that the Connect looked at below
        // comes from the click.
        m_pFx->ua.Clear();
        TWindowFixture::Click(m_pFx->Key("imgCallPickup"));
        // Call pickup is an ordinary outgoing call to a feature code, so it reaches the component
        // through Connect.
        QCOMPARE(m_pFx->ua.Arg("Connect", "sToURI"), QStringLiteral("sip:*960@pbx.local"));
    }

    // The mute keys, volume sliders and their arrows, as the user works them:
    // what the window shows and what reaches the SIP component. The rows run
    // in order on one window (a second click of a mute key takes it back).
    void MuteKeysSlidersAndArrows()
    {
        struct TRow {
            const char *pName;
            TVaxSIPState_OPT tState;
            const char *pSlider;
            int nStart;            // the slider's value before the row
            const char *pKey;      // the key clicked; nullptr: the slider is set to nSet
            int nSet;
            int nAfter;            // the slider's value afterwards
            // Empty means that the picture is not looked at. A row that gives a picture must also
            // name a key, because the check looks the key up by pKey.
            std::optional<int> nKeyPicture;
            bool bSliderEnabled;
            QStringList vReached;  // volume and mute calls of the component
        };
        // In these rows the component's volume is 25 times the slider position plus 5: 9 gives
        // 230, 5 gives 130, 4 gives 105 and 3 gives 80. The player takes ten percent a step, so 5
        // gives 50. An arrow at the end of its range leaves the slider as it was, and nothing is
        // sent.
        const TRow vRows[] = {
            {"microphone muted", STATE_ONLINE, "barMic", 8, "imgMicrophone", 0, 8, PIC_imgMicrophone_Muted, false,
             {"MuteMic.bMute = true"}},
            {"microphone back", STATE_ONLINE, "barMic", 8, "imgMicrophone", 0, 8, PIC_imgMicrophone, true,
             {"MuteMic.bMute = false"}},
            {"up at the top", STATE_INCALL, "barMic", 10, "imgUpMic", 0, 10, {}, true, {}},
            {"down from the top", STATE_INCALL, "barMic", 10, "imgDownMic", 0, 9, {}, true,
             {"SetMicVolume.nVolume = 230"}},
            {"down at the bottom", STATE_INCALL, "barMic", 0, "imgDownMic", 0, 0, {}, true, {}},
            {"up in the middle", STATE_INCALL, "barSpk", 4, "imgUpSpk", 0, 5, {}, true,
             {"SetSpkVolume.nVolume = 130", "PlayerSetVolume.nPercent = 50"}},
            {"down in the middle", STATE_INCALL, "barSpk", 4, "imgDownSpk", 0, 3, {}, true,
             {"SetSpkVolume.nVolume = 80", "PlayerSetVolume.nPercent = 30"}},
            {"speaker volume with a line", STATE_ONLINE, "barSpk", 0, nullptr, 4, 4, {}, true,
             {"SetSpkVolume.nVolume = 105", "PlayerSetVolume.nPercent = 40"}},
            // Without a line the slider is blocked for the user; a value set still
            // reaches the ring alone.
            {"ring volume only without a line", STATE_NONE, "barSpk", 0, nullptr, 6, 6, {}, false,
             {"PlayerSetVolume.nPercent = 60"}},
            {"speaker muted, the ring with it", STATE_ONLINE, "barSpk", 6, "imgSpeaker", 0, 6, PIC_imgSpeaker_Muted,
             false, {"MuteSpk.bMute = true", "PlayerSetVolume.nPercent = 0"}},
        };
        // Other calls that a row causes are left out of the comparison; these five are compared in
        // the order they arrived.
        const QStringList vVolumeCalls{"MuteMic", "MuteSpk", "SetMicVolume", "SetSpkVolume", "PlayerSetVolume"};
        for (const TRow &row : vRows) {
            // The order matters: the state and the start value may themselves send volume calls,
            // so the record is cleared only after both, just before the action under test.
            m_pFx->SetState(row.tState);
            auto *pSlider = m_pFx->window->findChild<QSlider *>(QLatin1String(row.pSlider));
            pSlider->setValue(row.nStart);
            m_pFx->ua.Clear();
            if (row.pKey != nullptr)
                TWindowFixture::Click(m_pFx->Key(row.pKey));
            else
                pSlider->setValue(row.nSet);
            QVERIFY2(pSlider->value() == row.nAfter, row.pName);
            if (row.nKeyPicture)
                QVERIFY2(m_pFx->Key(row.pKey)->Picture() == *row.nKeyPicture, row.pName);
            QVERIFY2(pSlider->isEnabled() == row.bSliderEnabled, row.pName);
            QStringList vReached;
            // Each call is shown by its first argument, as in "MuteMic.bMute = true". The name
            // filter comes first because front() needs a call that has an argument.
            for (const TFakeSIPUserAgent::TCall &call : m_pFx->ua.vCalls)
                if (vVolumeCalls.contains(call.sOperation))
                    vReached << call.Arg(call.vArguments.front().first).Shown();
            QVERIFY2(vReached == row.vReached, qPrintable(QStringLiteral("%1: %2").arg(row.pName, vReached.join(", "))));
        }
        // What the rows leave behind: the microphone was last at 0, in "down at the bottom", and
        // later rows move only the speaker. The ring volume is 60 from position 6; muting sent the
        // player 0 percent but kept the stored value.
        QCOMPARE(MyVaxSIPInfo.nMicVol, 0);
        QCOMPARE(MyVaxSIPInfo.nRingVol, 60);
        QVERIFY(MyVaxSIPInfo.bInRingMute);
    }

    // The in-call look as the controller leaves it: a call out connected, its
    // duration running, a transfer with its number typed and ready to send.
    void InCallLook()
    {
        m_pFx->SetState(STATE_ONLINE);
        QVERIFY(m_pFx->controller->Dial(QStringLiteral("1003")));
        // The test plays the component's part: Dial() only asks for the call, and this event
        // reports it connected.
        m_pFx->ua.Events()->OnSuccessToConnect(0, QStringLiteral("127.0.0.1"), 4000);
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_INCALL);
        // The start time counts in days, so seconds are divided by 86400; 102 seconds are 1:42.
        MyVaxSIPInfo.tCallStartTime -= 102.0 / 86400.0;  // the call began 1:42 ago
        // The one-second tick is called by hand instead of waited for, and after the start time
        // was moved, so the label shows the new duration at once.
        m_pFx->window->tmrOneSecTimer();
        // The first click opens the transfer, and with no number yet the key offers to abort it.
        // The digit typed next turns the same key into send.
        TWindowFixture::Click(m_pFx->Key("imgCallTransfer"));
        QCOMPARE(m_pFx->Key("imgCallTransfer")->Picture(), PIC_imgCallTransfer_Abort);
        TWindowFixture::Click(m_pFx->Key("imgD2"));
        SaveScreenshot(m_pFx->window.get(), QStringLiteral("incall"));
        QCOMPARE(m_pFx->Key("imgDial")->Picture(), PIC_imgHangup_Normal);
        QCOMPARE(m_pFx->Key("imgCallTransfer")->Picture(), PIC_imgCallTransfer_Send);
        for (const char *pName : {"lblName", "lblNumber"})
            QCOMPARE(m_pFx->window->findChild<QLabel *>(QLatin1String(pName))->text(), QStringLiteral("1003"));
        QCOMPARE(m_pFx->window->findChild<QLabel *>("lblDuration")->text(), QStringLiteral("01:42"));
    }

    // The lock of an encrypted call stands in the display beside the
    // duration, clear of every text, and goes with the call.
    void EncryptedCallShowsTheLockInTheDisplay()
    {
        TfrmPrincipal &w = *m_pFx->window;
        auto *pLock = w.findChild<QLabel *>("imgLock");
        QVERIFY(pLock != nullptr);
        QVERIFY(!pLock->isVisible());
        m_pFx->SetState(STATE_ONLINE);
        // Nineteen digits fill the name and number labels far more than a short extension would,
        // which makes the overlap check below a hard case.
        const QString sLong = QStringLiteral("5521987654321098765");
        QVERIFY(m_pFx->controller->Dial(sLong));
        m_pFx->ua.Events()->OnSuccessToConnect(0, QStringLiteral("127.0.0.1"), 4000);
        MyVaxSIPInfo.tCallStartTime -= 125.0 / 86400.0;
        w.tmrOneSecTimer();
        // Encryption is reported by an event of its own after the call is connected; the lock
        // waits for it and is not shown by the connection alone.
        m_pFx->ua.Events()->OnCallEncryption(0, true);
        QVERIFY(pLock->isVisible());
        QVERIFY(!pLock->pixmap().isNull());
        // geometry() is relative to each widget's parent, so this and the overlap check hold only
        // while these controls share one parent.
        QVERIFY(w.findChild<QWidget *>("imgDisplay")->geometry().contains(pLock->geometry()));
        for (const char *pText : {"lblName", "lblNumber", "lblDuration", "barMic", "imgAutoAnswer"}) {
            const QWidget *pOther = w.findChild<QWidget *>(QLatin1String(pText));
            QVERIFY2(!pOther->geometry().intersects(pLock->geometry()), pText);
        }
        SaveScreenshot(&w, QStringLiteral("incall-encrypted"));
        // No event takes the encryption back here: hanging up has to hide the lock by itself.
        QVERIFY(m_pFx->controller->HangUp(false, false, false));
        QVERIFY(!pLock->isVisible());
    }
};

// Written out instead of using QTEST_MAIN because the window needs a TQelApplication, which that
// macro would not create.
int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    // Every slot destroys its window at the end. With the default setting, closing the last window
    // could ask the application to quit while later slots still need the event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestPrincipalLayout test;
    // qExec returns zero only when no check failed, which makes it the exit code the test runner
    // needs.
    return QTest::qExec(&test, argc, argv);
}

#include "test_principal_layout.moc"
