// The configuration window on the offscreen platform, with the controller and
// the adapter on the fake SIP component.
#include "QelBuildInfo.h"
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TQelApplication.h"
#include "TRecordingPrincipalView.h"
#include "untConfiguration.h"
#include "untSkin.h"
#include "untValidate.h"
#include "untVax.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// Drives the configuration window as a user would and checks what reaches the settings, the
// settings file and the fake component. A test builds the objects with StartPhone, adjusts the
// global settings, then shows the window through Open, or through RunModal when the controller
// should run it and act on its result. Controls are found by object name, so renaming one in the
// window breaks the tests that use it. MyConfigInfo, MyVaxSIPInfo, MyAppInfo and LanguageIndex are
// globals shared by the tests. Loops over cases call cleanup themselves, because Qt Test runs it
// only after a whole test function.
class TestConfiguration : public QObject {
    Q_OBJECT
private:
    // These six objects refer to one another: the controller works on the window and on parts of
    // the fixture, the adapter on the fake component and the controller, the view on the
    // controller. StartPhone creates them in dependency order and cleanup takes them down; a new
    // member needs a place in both.
    std::unique_ptr<TPhoneFixture> fx;
    std::unique_ptr<TFakeSIPUserAgent> ua;
    std::unique_ptr<TfrmConfiguration> window;
    std::unique_ptr<TValidate> controller;
    std::unique_ptr<TVax> vax;
    std::unique_ptr<TRecordingPrincipalView> view;

    // Searches the whole widget tree below the window for an object name and a type. A name that
    // is absent, or that belongs to another type, ends the process through qFatal, so callers use
    // the result without a null check. The default type serves checks that need only geometry,
    // visibility or focus.
    template <typename T = QWidget>
    T *W(const char *pName) const
    {
        T *pWidget = window->findChild<T *>(QLatin1String(pName));
        if (pWidget == nullptr)
            qFatal("no control %s", pName);
        return pWidget;
    }
    QLineEdit *Edit(const char *pName) const { return W<QLineEdit>(pName); }

    // A phone with a complete account, two codecs and the fake's devices.
    void StartPhone(std::int32_t nLanguage = 0)
    {
        // The fixture and the window must exist before the controller, which is handed the window
        // and the fixture's audio and chooser.
        fx = std::make_unique<TPhoneFixture>();
        ua = std::make_unique<TFakeSIPUserAgent>();
        // Rows in the device lists follow this order: input 0 is Microphone and 1 is Headset mic,
        // output 0 is Speaker and 1 is Ringer. The ring list is filled from the outputs too.
        ua->SetDevices({"Microphone", "Headset mic"}, {"Speaker", "Ringer"});
        window = std::make_unique<TfrmConfiguration>();
        controller = std::make_unique<TValidate>(TValidateServices{
            fx->audio, fx->chooser, *window, fx->sAppDataFolder, fx->sSkinMD5,
            QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)});
        controller->Create();
        vax = std::make_unique<TVax>(*ua, *controller);
        view = std::make_unique<TRecordingPrincipalView>(controller.get());
        // The view and the adapter take the controller when they are constructed, so the
        // controller can learn of them only afterwards, through these two calls.
        controller->AttachView(view.get());
        controller->AttachAdapter(vax.get());
        // The globals are written after Create, so the values below hold whatever Create left in
        // them. They must also be in place before the window is shown, since it displays them.
        LanguageIndex = nLanguage;
        TConfigInfo &cfg = MyConfigInfo;
        cfg.sUserName = cfg.sAuthLogin = QStringLiteral("1004");
        cfg.sAuthPassword = QStringLiteral("s3cret");
        cfg.sDomain = cfg.sSIPProxy1 = cfg.sSIPProxyDefault = QStringLiteral("pbx.local");
        // Order is preference; CODEC_NULL fills the slots that are not in use.
        cfg.MyCodecsInfo = {CODEC_G711ULAW, CODEC_GSM610, CODEC_NULL, CODEC_NULL, CODEC_NULL};
        // Microphone, Speaker and Ringer by their row numbers. Ringing starts on a different
        // output from the voice, so a test can tell the two choices apart.
        MyVaxSIPInfo.nAudioDeviceIn = MyVaxSIPInfo.nAudioDeviceOut = 0;
        MyVaxSIPInfo.nAudioDeviceRing = 1;
        // Drops message boxes recorded during the setup, so that a test counts only those it
        // causes itself.
        fx->presenter.vBoxes.clear();
    }

    // Shows the window without a modal loop, so the test goes on running beside it. Settings a
    // test wants displayed have to be assigned before this call. It can be called again on the
    // same window after a hide, which is how the tests check what a new show resets or refreshes.
    // A failed QVERIFY in here returns from this helper only; the failure is recorded, but the
    // calling test carries on.
    void Open()
    {
        window->FormShow(*controller);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Presses the Save button belonging to the page in view, as the pages have one each and a
    // hidden button cannot be clicked by a user.
    void ClickSave()
    {
        // Indexed by the active page number, so the entries must keep the order of the page
        // enumeration. A page added or moved there needs the same change here.
        static const char *const kSave[] = {"cmdSaveAccount", "cmdSaveCodecs",  "cmdSaveDevices", "cmdSaveAdvanced",
                                            "cmdSaveNetwork", "cmdSaveGeneral", "cmdSaveAbout"};
        QPushButton *pSave = W<QPushButton>(kSave[window->ActivePage()]);
        QVERIFY(pSave->isVisible());
        QTest::mouseClick(pSave, Qt::LeftButton);
    }

    // Keeps the row order, so comparing the result checks the order of a list as well as its
    // content.
    static QStringList ItemTexts(const QListWidget *pList)
    {
        QStringList vTexts;
        for (int i = 0; i < pList->count(); ++i)
            vTexts << pList->item(i)->text();
        return vTexts;
    }
    // Sends a real mouse click to the middle of a row, so item flags and the list's own signals
    // take part, unlike setting the row from code. The rectangle is in viewport coordinates, which
    // is why the viewport gets the click. Select the list's page first, so that the row is laid
    // out and on screen.
    void ClickItem(QListWidget *pList, int nRow)
    {
        const QRect item = pList->visualItemRect(pList->item(nRow));
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, item.center());
    }

    // Runs VerifySIPConf(false) with the real window, where fnUser acts and
    // then presses Save; the window's result, or -1 when the Save was refused.
    int RunModal(const std::function<void()> &fnUser)
    {
        // The user's part is queued before VerifySIPConf is called, because that call returns only
        // once the window has closed; the zero timer fires inside the window's event loop.
        // Capturing the locals by reference works for the same reason: they outlive the modal run.
        bool bRefused = false;
        QTimer::singleShot(0, window.get(), [&] {
            fnUser();
            ClickSave();
            // A window still visible after Save has refused the input. It has to be cancelled
            // here, or the modal loop would never end and the test would hang.
            if (window->isVisible()) {
                bRefused = true;
                window->cmdAccountCancelClick();
            }
        });
        // -2 tells a VerifySIPConf that returned false from a refused Save, which gives -1.
        if (!controller->VerifySIPConf(false))
            return -2;
        return bRefused ? -1 : window->result();
    }

private slots:
    void initTestCase()
    {
        // The skin is loaded once for all tests, from the build folder. If this check fails, Qt
        // Test runs none of the test functions.
        QVERIFY(ActivateSkin(QStringLiteral(QEL_BUILD_DIR "/Lib/"), QStringLiteral("SkinQel")));
    }

    // Runs after a test function, failed or not, and is also called by hand at the end of a case
    // in a loop. It can therefore run twice in a row: the second time the pointers are null, the
    // resets do nothing and the guard skips the controller.
    void cleanup()
    {
        window.reset();
        if (controller) {
            // The controller lets go of the view and the adapter before they are destroyed, so it
            // keeps no pointer to a deleted object.
            controller->AttachView(nullptr);
            controller->AttachAdapter(nullptr);
        }
        // The adapter and the view go before the controller they were built on, and the fake
        // component and the fixture go last because the others use them.
        vax.reset();
        view.reset();
        controller.reset();
        ua.reset();
        fx.reset();
        // The language is a global, so without this a test run in Spanish would change the
        // captions the next one expects.
        LanguageIndex = 0;
    }

    // Checks the frame, the captions and the positions that the window computes in code. Exact
    // pixel values are compared, so a deliberate layout change has to be made here as well.
    void WindowShapeCaptionsAndLayout()
    {
        StartPhone();
        // Set before Open, since the proxy captions and the version text are compared as first
        // shown.
        MyAppInfo.bUsingMainProxy = false;
        MyAppInfo.sCustomBuild = QStringLiteral(" (Release)");
        Open();
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->windowTitle(), QStringLiteral("Configurações - Qel Phone"));
        QCOMPARE(window->width(), 7 * 74 - 4 + 5);
        // The mask trims the window's outline: the pixels at the top left and bottom right corners
        // lie outside it, while (6, 6) is already inside.
        const QRegion mask = window->mask();
        QVERIFY(!mask.contains(QPoint(0, 0)));
        QVERIFY(mask.contains(QPoint(6, 6)));
        QVERIFY(!mask.contains(QPoint(window->width() - 1, window->height() - 1)));
        // The alternative proxy is in use: its group says so, in bold.
        auto *pMain = W<QGroupBox>("grpSIPProxy1");
        auto *pAlt = W<QGroupBox>("grpSIPProxy2");
        QCOMPARE(pAlt->title(), QStringLiteral("Endereço Proxy Alternativo (Em uso)"));
        QCOMPARE(pMain->title(), QStringLiteral("Endereço Proxy Principal"));
        QVERIFY(pAlt->font().bold());
        QVERIFY(!pMain->font().bold());
        // The password is masked and the four choices take no typing.
        QCOMPARE(Edit("txtAuthPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(Edit("txtAuthPassword")->text(), QStringLiteral("s3cret"));
        // The name is passed as the failure text, so a failing pass of the loop says which box
        // accepts typing.
        for (const char *pName : {"cboEnableKeepAlive", "cboCallQOS", "cboMediaQOS", "cboIntegratorMethod"})
            QVERIFY2(!W<QComboBox>(pName)->isEditable(), pName);
        QCOMPARE(W<QComboBox>("cboCallQOS")->count(), 7);
        QCOMPARE(W<QComboBox>("cboIntegratorMethod")->itemText(2), QStringLiteral("URL"));
        QCOMPARE(W<QToolButton>("cmdAbout")->text(), QStringLiteral("Sobre"));
        QCOMPARE(W<QGroupBox>("grpAppInfo")->title(), QStringLiteral("Sobre"));
        QCOMPARE(Edit("txtAppName")->text(), QStringLiteral("Qel Phone"));
        QCOMPARE(Edit("txtAppVr")->text(), QStringLiteral(QEL_VERSION " (Release)"));
        QVERIFY(!W("grpUserInfo")->isVisible());
        // Save and Cancel side by side under the page group, the link at its left.
        auto *pGroup = W("grpAccount");
        auto *pSave = W("cmdSaveAccount");
        auto *pCancel = W("cmdCancelAccount");
        // QRect's right() and bottom() name the last pixel inside, hence the + 1 below to get the
        // edge itself. Cancel starts 10 pixels after Save ends and stops 10 short of the page's
        // right side; Save lies 15 pixels below the group and the link 23 below it.
        QCOMPARE(pCancel->x(), pSave->x() + pSave->width() + 10);
        QCOMPARE(pCancel->geometry().right() + 1, W("tabAccount")->width() - 10);
        QCOMPARE(pSave->y(), pGroup->geometry().bottom() + 1 + 15);
        QCOMPARE(W("lnkWebSiteAccount")->pos(), QPoint(10, pGroup->geometry().bottom() + 1 + 23));
        // Maps a point 74 across and 24 down from Cancel's corner into window coordinates, which
        // shows that the page is not cut off at the window's edge.
        QVERIFY(window->rect().contains(W("cmdCancelAccount")->mapTo(window.get(), QPoint(74, 24))));
    }

    // Each case spoils one thing in an otherwise complete configuration, then expects Save to keep
    // the window open, show exactly one error, turn to the page concerned and put the focus on the
    // control to correct.
    void SaveChecksGiveMessagePageAndFocus()
    {
        struct TCase {
            const char *pWhat;
            std::function<void(TestConfiguration &)> fnBreak;
            QString sMessage;
            TConfigPage_OPT tPage;
            const char *pFocus;
        };
        // The message about a bad field is assembled from an opening, the field's label and a
        // tail, so the label alone tells the cases apart.
        auto field = [](TMessageId nLabel) { return Msg(MSG_2001) + Msg(nLabel) + Msg(MSG_2001_TAIL); };
        // Returns an action to run later, once the window exists. The two pointers are copied into
        // it, which works because the callers pass string literals.
        auto setText = [](const char *pName, const char *pText) {
            return [=](TestConfiguration &t) { t.Edit(pName)->setText(QLatin1String(pText)); };
        };
        // The number fields are spoiled in different ways: a unit after the digits (1h), an empty
        // text, letters (sip), a fraction (1.5) and a whole number just over the limit (251, where
        // 250 is accepted).
        const TCase vCases[] = {
            {"no codec",
             [](TestConfiguration &t) {
                 auto *pSelected = t.W<QListWidget>("lstCodecSelected");
                 // Removing a row moves the next one up to row 0, so selecting row 0 again empties
                 // the list. The loop relies on every call taking one codec away.
                 while (pSelected->count() > 0) {
                     pSelected->setCurrentRow(0);
                     t.window->cmdCodecDelClick();
                 }
             },
             Msg(MSG_2003), PAGE_CODECS, "cmdCodecAdd"},
            {"no input", [](TestConfiguration &t) { t.W<QListWidget>("lstAudioIn")->clearSelection(); },
             Msg(MSG_2006), PAGE_DEVICES, "lstAudioIn"},
            {"no output", [](TestConfiguration &t) { t.W<QListWidget>("lstAudioOut")->clearSelection(); },
             Msg(MSG_2007), PAGE_DEVICES, "lstAudioOut"},
            {"no ring", [](TestConfiguration &t) { t.W<QListWidget>("lstAudioRing")->clearSelection(); },
             Msg(MSG_2008), PAGE_DEVICES, "lstAudioRing"},
            {"refresh", setText("txtRegistrationExpiry", "1h"), field(TXT_CFG_REREGISTER), PAGE_ADVANCED,
             "txtRegistrationExpiry"},
            {"keep-alive", setText("txtEnableKeepAlive", ""), field(TXT_CFG_KEEP_ALIVE), PAGE_ADVANCED,
             "txtEnableKeepAlive"},
            {"SIP port", setText("txtSIPPort", "sip"), field(TXT_CFG_SIP_PORT), PAGE_NETWORK, "txtSIPPort"},
            {"RTP port", setText("txtRTPPort", "1.5"), field(TXT_CFG_RTP_PORT), PAGE_NETWORK, "txtRTPPort"},
            {"DTMF volume", setText("txtDTMFVol", "251"), field(TXT_CFG_VOLUME_RANGE), PAGE_ADVANCED,
             "txtDTMFVol"},
        };
        // A fresh phone for each case keeps one spoiled field from being reported in the next. A
        // failed check leaves the function at once, so the remaining cases are not run.
        for (const TCase &c : vCases) {
            StartPhone();
            Open();
            // A harmless edit that serves as a marker: finding it in MyConfigInfo later shows that
            // the fields were copied although the Save was refused.
            QTest::keyClicks(Edit("txtDisplayName"), "Ana");
            c.fnBreak(*this);
            fx->presenter.vBoxes.clear();
            ClickSave();
            QVERIFY2(window->isVisible(), c.pWhat);  // stays open
            QCOMPARE(fx->presenter.Texts(), QStringList{c.sMessage});
            QCOMPARE(fx->presenter.vBoxes[0].nKind, MB_KIND_ERROR);
            QCOMPARE(window->ActivePage(), c.tPage);
            QVERIFY2(W(c.pFocus)->isVisible(), c.pWhat);
            // focusWidget() gives the child that holds the focus within this window, so the check
            // does not depend on the window being the active one.
            QCOMPARE(window->focusWidget(), W(c.pFocus));
            // Copied before the check; a Cancel does not take it back.
            QTest::mouseClick(W<QPushButton>("cmdCancelAccount"), Qt::LeftButton);
            QCOMPARE(window->result(), CONFIG_RESULT_CANCEL);
            QCOMPARE(MyConfigInfo.sDisplayName, QStringLiteral("Ana"));
            cleanup();
        }
    }

    // The value is stored before it is checked. 251 and -1 each bring one message and leave the
    // window open, yet MyConfigInfo holds 251 or -1 afterwards; 250 closes the window without a
    // message.
    void DtmfVolumeKeepsTheTypedValue()
    {
        for (const char *pTyped : {"251", "-1", "250"}) {
            StartPhone();
            Open();
            Edit("txtDTMFVol")->setText(QLatin1String(pTyped));
            ClickSave();
            const bool bAccepted = QByteArray(pTyped) == "250";
            QCOMPARE(window->isVisible(), !bAccepted);
            QCOMPARE(MyConfigInfo.nDTMFVol, QByteArray(pTyped).toInt());
            QCOMPARE(fx->presenter.vBoxes.size(), size_t(bAccepted ? 0 : 1));
            cleanup();
        }
    }

    // Save has three outcomes. With nothing touched it counts as a Cancel and writes no file; with
    // only devices chosen it writes the file and leaves the line alone; with any of the other
    // edits tried here it writes the file and restarts the line.
    void ResultCodesDecideSaveAndRestart()
    {
        struct TCase {
            const char *pWhat;
            std::function<void(TestConfiguration &)> fnUser;
            int nResult;
            bool bWritten;
            bool bRestarted;
        };
        const TCase vCases[] = {
            {"untouched", [](TestConfiguration &) {}, CONFIG_RESULT_CANCEL, false, false},
            {"same device clicked again",
             [](TestConfiguration &t) {
                 // The page comes first, because ClickItem needs the list on screen. Row 0 is
                 // already the chosen input, so this shows that a click counts as a change even
                 // when the choice stays the same.
                 t.window->SelectPage(PAGE_DEVICES);
                 t.ClickItem(t.W<QListWidget>("lstAudioIn"), 0);
             },
             CONFIG_RESULT_DEVICES_ONLY, true, false},
            {"other ring device",
             [](TestConfiguration &t) {
                 t.window->SelectPage(PAGE_DEVICES);
                 t.ClickItem(t.W<QListWidget>("lstAudioRing"), 0);
             },
             CONFIG_RESULT_DEVICES_ONLY, true, false},
            {"edited and changed back",
             [](TestConfiguration &t) {
                 // The text ends as it began, but the result is still a full save: edits are noted
                 // as they happen, not found by comparing old and new values.
                 QTest::keyClicks(t.Edit("txtDomain"), "x");
                 QTest::keyClick(t.Edit("txtDomain"), Qt::Key_Backspace);
             },
             CONFIG_RESULT_SAVED, true, true},
            {"device then a check box",
             [](TestConfiguration &t) {
                 // The device click alone would give CONFIG_RESULT_DEVICES_ONLY; the check box
                 // after it raises the result to a full save with a restart.
                 t.window->SelectPage(PAGE_DEVICES);
                 t.ClickItem(t.W<QListWidget>("lstAudioOut"), 1);
                 t.window->SelectPage(PAGE_ADVANCED);
                 QTest::mouseClick(t.W<QAbstractButton>("chkEnableAGC"), Qt::LeftButton);
             },
             CONFIG_RESULT_SAVED, true, true},
        };
        for (const TCase &c : vCases) {
            StartPhone();
            const int nResult = RunModal([&] { c.fnUser(*this); });
            QCOMPARE(nResult, c.nResult);
            // StartPhone leaves no settings file and makes no InitializeEx call, so a file or a
            // call found here comes from this Save.
            QCOMPARE(QFileInfo::exists(fx->SettingsFile()), c.bWritten);
            QCOMPARE(ua->Count("InitializeEx") > 0, c.bRestarted);
            if (c.bWritten) {
                QCOMPARE(fx->ReadPlain("SIP", "SIPDomain"), QStringLiteral("pbx.local"));
                // The file holds the ring device by name; the number lives in MyVaxSIPInfo.
                QCOMPARE(fx->ReadPlain("AUDIO", "DeviceRing"), MyConfigInfo.sAudioDeviceRing);
            }
            if (c.bRestarted) {
                // Stopped, then started and registered with the saved account.
                const QStringList vOps = ua->Operations();
                // indexOf gives the first occurrence, so these lines compare the first stop,
                // start, line opening and registration with one another.
                QVERIFY(vOps.indexOf("UnInitialize") < vOps.indexOf("InitializeEx"));
                QVERIFY(vOps.indexOf("InitializeEx") < vOps.indexOf("OpenLine"));
                QVERIFY(vOps.indexOf("OpenLine") < vOps.indexOf("RegisterToProxy"));
                QCOMPARE(ua->Arg("InitializeEx", "sSIPProxy"), QStringLiteral("pbx.local"));
                QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);
            }
            cleanup();
        }
    }

    // Changes the input from 0 to 1 and the ring from 1 to 0. Both forms must follow: the names in
    // the file (Headset mic, Speaker) and the row numbers the running phone uses.
    void DeviceSaveStoresNamesAndRenumbers()
    {
        StartPhone();
        const int nResult = RunModal([&] {
            window->SelectPage(PAGE_DEVICES);
            ClickItem(W<QListWidget>("lstAudioIn"), 1);
            ClickItem(W<QListWidget>("lstAudioRing"), 0);
        });
        QCOMPARE(nResult, CONFIG_RESULT_DEVICES_ONLY);
        QCOMPARE(fx->ReadPlain("AUDIO", "DeviceIn"), QStringLiteral("Headset mic"));
        QCOMPARE(fx->ReadPlain("AUDIO", "DeviceRing"), QStringLiteral("Speaker"));
        QCOMPARE(MyVaxSIPInfo.nAudioDeviceIn, 1);
        QCOMPARE(MyVaxSIPInfo.nAudioDeviceRing, 0);
    }

    // Of the four states tried, only STATE_ONLINE opens on the devices page; the others open on
    // the account page, and the matching toolbar button must be pressed in too.
    void StartingPageFollowsThePhoneState()
    {
        for (const TVaxSIPState_OPT tState : {STATE_ONLINE, STATE_OFFLINE, STATE_REGISTERING, STATE_INCALL}) {
            StartPhone();
            // Assigned before Open, because the starting page is chosen as the window is shown.
            MyVaxSIPInfo.tSIPState = tState;
            Open();
            const TConfigPage_OPT tPage = tState == STATE_ONLINE ? PAGE_DEVICES : PAGE_ACCOUNT;
            QCOMPARE(window->ActivePage(), tPage);
            QVERIFY(W<QToolButton>(tPage == PAGE_DEVICES ? "cmdDevices" : "cmdAccount")->isChecked());
            cleanup();
        }
    }

    void ToolbarSelectsOnePage()
    {
        StartPhone();
        Open();
        QTest::mouseClick(W<QToolButton>("cmdNetwork"), Qt::LeftButton);
        QCOMPARE(window->ActivePage(), PAGE_NETWORK);
        QVERIFY(W("txtSIPPort")->isVisible());
        QVERIFY(!W("txtUserName")->isVisible());
        QCOMPARE(window->ModalResult(), CONFIG_RESULT_CANCEL);  // choosing a page changes nothing
        // Escape leaves as Cancel does.
        QTest::keyClicks(Edit("txtSIPPort"), "1");
        QTest::keyClick(Edit("txtSIPPort"), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), CONFIG_RESULT_CANCEL);
    }

    // Added codecs go to the end of the selected list and removed ones to the end of the available
    // list. From U-LAW, GSM, adding G729 gives U-LAW, GSM, G729; removing row 0 then leaves GSM,
    // G729 and puts U-LAW last among the available.
    void CodecsKeepTheirOrderOfPreference()
    {
        StartPhone();
        Open();
        window->SelectPage(PAGE_CODECS);
        auto *pAvailable = W<QListWidget>("lstCodecAvailable");
        auto *pSelected = W<QListWidget>("lstCodecSelected");
        QCOMPARE(ItemTexts(pSelected), (QStringList{"G711 U-LAW", "GSM 6.10"}));
        QCOMPARE(ItemTexts(pAvailable), (QStringList{"iLBC", "G711 A-LAW", "G729", "OPUS", "G722"}));
        QTest::mouseClick(W<QPushButton>("cmdCodecAdd"), Qt::LeftButton);  // nothing selected
        // Add without a selected row must not count as an edit, or a later Save would restart the
        // line for nothing.
        QCOMPARE(window->ModalResult(), CONFIG_RESULT_CANCEL);
        ClickItem(pAvailable, 2);
        QTest::mouseClick(W<QPushButton>("cmdCodecAdd"), Qt::LeftButton);
        ClickItem(pSelected, 0);
        QTest::mouseClick(W<QPushButton>("cmdCodecDel"), Qt::LeftButton);
        QCOMPARE(ItemTexts(pSelected), (QStringList{"GSM 6.10", "G729"}));
        QCOMPARE(ItemTexts(pAvailable), (QStringList{"iLBC", "G711 A-LAW", "OPUS", "G722", "G711 U-LAW"}));
        QCOMPARE(window->ModalResult(), CONFIG_RESULT_SAVED);
        ClickSave();
        // The saved slots follow the list from the top without gaps, and the first unused one
        // holds CODEC_NULL.
        const TCodecsInfo &codecs = MyConfigInfo.MyCodecsInfo;
        QCOMPARE(codecs.tCodec1, CODEC_GSM610);
        QCOMPARE(codecs.tCodec2, CODEC_G729);
        QCOMPARE(codecs.tCodec3, CODEC_NULL);
    }

    // The wideband codecs are offered; a codec the engine lacks is marked
    // and cannot be added, and one an older file selected can be removed.
    void WidebandCodecsOfferedAndAMissingOneMarked()
    {
        StartPhone();
        // Both the missing codec and the older selection are set before Open, as the marks are
        // checked on the lists as first filled.
        ua->vUnavailableCodecs = {CODEC_ILBC};
        MyConfigInfo.MyCodecsInfo = {CODEC_ILBC, CODEC_G711ULAW, CODEC_NULL, CODEC_NULL, CODEC_NULL};
        Open();
        window->SelectPage(PAGE_CODECS);
        auto *pAvailable = W<QListWidget>("lstCodecAvailable");
        auto *pSelected = W<QListWidget>("lstCodecSelected");
        // The mark is recognised by its tooltip, the text of MSG_4014.
        auto marked = [](QListWidget *pList, int nRow) { return pList->item(nRow)->toolTip() == Msg(MSG_4014); };
        QCOMPARE(ItemTexts(pAvailable), (QStringList{"GSM 6.10", "G711 A-LAW", "G729", "OPUS", "G722"}));
        QVERIFY(marked(pSelected, 0));
        QVERIFY(!marked(pSelected, 1));
        QVERIFY(!marked(pAvailable, 3));
        // Row 0 is the missing iLBC. Removal still works for it, and it lands behind the five
        // available codecs, at row 5.
        ClickItem(pSelected, 0);
        QTest::mouseClick(W<QPushButton>("cmdCodecDel"), Qt::LeftButton);
        QCOMPARE(ItemTexts(pAvailable).last(), QStringLiteral("iLBC"));
        QVERIFY(marked(pAvailable, 5));
        QVERIFY(!(pAvailable->item(5)->flags() & Qt::ItemIsSelectable));
        // Row 5 cannot be selected, so the click gives Add nothing to move and U-LAW stays the
        // only selected codec.
        ClickItem(pAvailable, 5);
        QTest::mouseClick(W<QPushButton>("cmdCodecAdd"), Qt::LeftButton);
        QCOMPARE(ItemTexts(pSelected), (QStringList{"G711 U-LAW"}));
        for (int i = 0; i < 2; ++i) {
            ClickItem(pAvailable, 3);  // OPUS, then G722 in its place
            QTest::mouseClick(W<QPushButton>("cmdCodecAdd"), Qt::LeftButton);
        }
        QCOMPARE(ItemTexts(pSelected), (QStringList{"G711 U-LAW", "OPUS", "G722"}));
        ClickSave();
        const TCodecsInfo &codecs = MyConfigInfo.MyCodecsInfo;
        QCOMPARE(codecs.tCodec2, CODEC_OPUS);
        QCOMPARE(codecs.tCodec3, CODEC_G722);
        QCOMPARE(codecs.tCodec4, CODEC_NULL);
    }

    // In this language both entries carry the same text, so only the position can tell them apart:
    // index 0 stands for keep-alive on and index 1 for off.
    void SpanishKeepAliveChoiceIsReadByPosition()
    {
        StartPhone(2);
        MyConfigInfo.bEnableKeepAlive = true;
        Open();
        window->SelectPage(PAGE_ADVANCED);
        auto *pChoice = W<QComboBox>("cboEnableKeepAlive");
        QCOMPARE(pChoice->itemText(0), QString());
        QCOMPARE(pChoice->itemText(1), QString());
        QCOMPARE(pChoice->currentIndex(), 0);
        // The key is used because Qt emits activated() for a choice made by the user but not for
        // setCurrentIndex(); the test wants the path a user takes.
        pChoice->setFocus();
        QTest::keyClick(pChoice, Qt::Key_Down);
        QCOMPARE(pChoice->currentIndex(), 1);
        QCOMPARE(window->ModalResult(), CONFIG_RESULT_SAVED);
        ClickSave();
        QVERIFY(!window->isVisible());
        QVERIFY(!MyConfigInfo.bEnableKeepAlive);
    }

    // A check box and the fields it controls must agree as soon as the window is shown and again
    // after a click.
    void CheckBoxesEnableTheirFields()
    {
        struct TCase {
            const char *pCheck;
            TConfigPage_OPT tPage;
            std::vector<const char *> vControlled;
        };
        const TCase vCases[] = {
            {"chkSIPProxy2", PAGE_ACCOUNT, {"txtSIPProxy2", "txtSIPProxyAlias2"}},
            {"chkCatchTelURLRequest", PAGE_GENERAL, {"txtPrefixTelURLRequest"}},
            {"chkIntegratorEnabled", PAGE_GENERAL,
             {"cboIntegratorMethod", "txtIntegratorTarget", "txtIntegratorSeparator1", "txtIntegratorSeparator2"}},
        };
        StartPhone();
        MyConfigInfo.bEnableTelURLRequest = true;
        Open();
        for (const TCase &c : vCases) {
            window->SelectPage(c.tPage);
            auto *pCheck = W<QAbstractButton>(c.pCheck);
            // The fields are compared before each click, so the two passes see the box in both its
            // states and the second click puts it back.
            for (int nClick = 0; nClick < 2; ++nClick) {
                for (const char *pName : c.vControlled)
                    QCOMPARE(W(pName)->isEnabled(), pCheck->isChecked());
                // Six pixels from the left and halfway down hits the box itself; a click on the
                // empty space after a short caption would not toggle it.
                QTest::mouseClick(pCheck, Qt::LeftButton, {}, QPoint(6, pCheck->height() / 2));
            }
        }
        // Two clicks leave a box as it was, and still the result is a save.
        QCOMPARE(window->ModalResult(), CONFIG_RESULT_SAVED);
    }

    // On the second show the component reports no input and one output. The input list keeps its
    // two earlier entries, while the output and ring lists are filled anew with the single
    // speaker.
    void DeviceListsKeepTheirEntriesWhenNoDeviceIsFound()
    {
        StartPhone();
        Open();
        // Hidden but not destroyed: the same window object must be shown again for its old entries
        // to be there.
        window->hide();
        ua->SetDevices({}, {"Only speaker"});
        Open();
        QCOMPARE(W<QListWidget>("lstAudioIn")->count(), 2);
        QCOMPARE(W<QListWidget>("lstAudioOut")->item(0)->text(), QStringLiteral("Only speaker"));
        QCOMPARE(W<QListWidget>("lstAudioRing")->count(), 1);
    }

    // Two double clicks show nothing; the third brings one balloon with the count, here 42.
    void ThirdDoubleClickOnTheIntegratorShowsTheNotifyCount()
    {
        StartPhone();
        MyAppInfo.nCountSIPMsgNotify = 42;
        Open();
        window->SelectPage(PAGE_GENERAL);
        auto *pGroup = W<QGroupBox>("grpIntegrator");
        for (int i = 0; i < 2; ++i)
            QTest::mouseDClick(pGroup, Qt::LeftButton, {}, QPoint(pGroup->width() - 5, 5));
        QVERIFY(view->vBalloons.empty());
        QTest::mouseDClick(pGroup, Qt::LeftButton, {}, QPoint(pGroup->width() - 5, 5));
        QCOMPARE(view->vBalloons.size(), size_t(1));
        QCOMPARE(view->vBalloons[0].tType, MSG_TRAYINFO);
        QCOMPARE(view->vBalloons[0].sText, QStringLiteral("\r\nSN: 42"));
        // The count starts again at each show.
        QTest::mouseDClick(pGroup, Qt::LeftButton, {}, QPoint(pGroup->width() - 5, 5));
        // One double click before this hide and two after the new show make three in all, yet the
        // number of balloons stays at one, so the earlier click was forgotten.
        window->hide();
        Open();
        window->SelectPage(PAGE_GENERAL);
        QTest::mouseDClick(pGroup, Qt::LeftButton, {}, QPoint(pGroup->width() - 5, 5));
        QTest::mouseDClick(pGroup, Qt::LeftButton, {}, QPoint(pGroup->width() - 5, 5));
        QCOMPARE(view->vBalloons.size(), size_t(1));
    }

    // The window opens its own constant address, whatever address the link signal carries.
    void WebSiteLinkOpensTheMakersAddress()
    {
        StartPhone();
        QList<QUrl> vOpened;
        // Stands in for the desktop's browser. It refers to a list local to this test, so it must
        // not be called once the test has returned.
        window->SetUrlOpener([&](const QUrl &url) { vOpened << url; });
        Open();
        auto *pLink = W<QLabel>("lnkWebSiteAccount");
        QVERIFY(pLink->text().contains(QLatin1String(MAKER_WEBSITE_URL)));
        emit pLink->linkActivated(QStringLiteral("https://elsewhere.example/"));
        QCOMPARE(vOpened, QList<QUrl>{QUrl(QLatin1String(MAKER_WEBSITE_URL))});
    }

    // From (100, 10) to (130, 25) is 30 across and 15 down, and the window must move by exactly
    // that.
    void DraggingByTheTopPanelMovesTheWindow()
    {
        StartPhone();
        Open();
        const QPoint start = window->pos();
        QWidget *pTop = W("pnlTop");
        QTest::mousePress(pTop, Qt::LeftButton, {}, QPoint(100, 10));
        // In a move event no button has changed, so the first button argument is NoButton; the
        // held left button goes in the second, which marks the move as a drag. The global position
        // is worked out before the window moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 25), pTop->mapToGlobal(QPointF(130, 25)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(pTop, &move);
        // Letting go must not shift the window any further.
        QTest::mouseRelease(pTop, Qt::LeftButton, {}, QPoint(130, 25));
        QCOMPARE(window->pos(), start + QPoint(30, 15));
    }

    void NetworkPageShowsTheSecurityChoices()
    {
        StartPhone();
        MyConfigInfo.tTransport = TRANSPORT_TLS;
        MyConfigInfo.tMediaEncryption = MEDIA_ENCRYPTION_SRTP_REQUIRED;
        MyConfigInfo.sCAFile = QStringLiteral("/etc/ssl/site/ca.pem");
        Open();
        window->SelectPage(PAGE_NETWORK);
        auto *pTransport = W<QComboBox>("cboTransport");
        auto *pEncryption = W<QComboBox>("cboMediaEncryption");
        QVERIFY(pTransport->isVisible() && pEncryption->isVisible() && Edit("txtCAFile")->isVisible());
        QStringList vTransports;
        for (int i = 0; i < pTransport->count(); ++i)
            vTransports << pTransport->itemText(i);
        QCOMPARE(vTransports, (QStringList{"UDP", "TCP", "TLS"}));
        // The index is compared with the enumeration value itself, so the entries in the box and
        // the enumerators must stay in the same order. The same holds for the encryption box
        // below.
        QCOMPARE(pTransport->currentIndex(), int(TRANSPORT_TLS));
        QCOMPARE(pEncryption->count(), 3);
        QCOMPARE(pEncryption->itemText(0), QStringLiteral("Nenhuma"));
        QCOMPARE(pEncryption->currentIndex(), int(MEDIA_ENCRYPTION_SRTP_REQUIRED));
        QVERIFY(!pTransport->isEditable() && !pEncryption->isEditable());
        QCOMPARE(Edit("txtCAFile")->text(), QStringLiteral("/etc/ssl/site/ca.pem"));
        QCOMPARE(Edit("txtCAFile")->placeholderText(), Msg(TXT_CFG_CA_SYSTEM));

        // The button beside the field picks the file, starting in its folder.
        QString sStartedIn;
        // Takes the place of the file dialog, which would wait for a user. It is given the folder
        // of the current file: /etc/ssl/site for /etc/ssl/site/ca.pem.
        window->SetFileChooser([&](const QString &, const QString &sStart) {
            sStartedIn = sStart;
            return QStringLiteral("/srv/pki/agents-ca.pem");
        });
        QTest::mouseClick(W<QPushButton>("cmdCAFile"), Qt::LeftButton);
        QCOMPARE(sStartedIn, QStringLiteral("/etc/ssl/site"));
        QCOMPARE(Edit("txtCAFile")->text(), QStringLiteral("/srv/pki/agents-ca.pem"));
        // A file picked with the button counts as an edit, just as typing in the field does.
        QCOMPARE(window->ModalResult(), CONFIG_RESULT_SAVED);
    }

    // Encrypted voice on a line without TLS warns that its keys travel in
    // clear; the save goes through either way and the line starts with it.
    void SavingEncryptedVoiceWithoutTLSWarns()
    {
        struct TCase {
            const char *pWhat;
            int nTransport;
            int nEncryption;
            const char *pProxy;
            bool bWarns;
        };
        // The fourth case leaves the transport at UDP, but the proxy text itself asks for TLS with
        // ;transport=tls, so no warning is due. Without encryption there are no keys to expose,
        // and UDP passes silently.
        const TCase vCases[] = {
            {"SRTP over UDP", TRANSPORT_UDP, MEDIA_ENCRYPTION_SRTP, "pbx.local", true},
            {"SRTP required over TCP", TRANSPORT_TCP, MEDIA_ENCRYPTION_SRTP_REQUIRED, "pbx.local", true},
            {"SRTP over TLS", TRANSPORT_TLS, MEDIA_ENCRYPTION_SRTP, "pbx.local", false},
            {"SRTP to a proxy written for TLS", TRANSPORT_UDP, MEDIA_ENCRYPTION_SRTP, "pbx.local;transport=tls", false},
            {"no encryption", TRANSPORT_UDP, MEDIA_ENCRYPTION_NONE, "pbx.local", false},
        };
        for (const TCase &c : vCases) {
            StartPhone();
            const int nResult = RunModal([&] {
                Edit("txtSIPProxy1")->setText(QLatin1String(c.pProxy));
                window->SelectPage(PAGE_NETWORK);
                // setCurrentIndex() does not emit activated(), so the signal is sent by hand to
                // make the choice look like the user's.
                for (const auto &[pName, nIndex] : {std::pair{"cboTransport", c.nTransport},
                                                    std::pair{"cboMediaEncryption", c.nEncryption}}) {
                    auto *pChoice = W<QComboBox>(pName);
                    pChoice->setCurrentIndex(nIndex);
                    emit pChoice->activated(nIndex);
                }
            });
            QVERIFY2(nResult == CONFIG_RESULT_SAVED, c.pWhat);
            // Compares two truth values: the warning must be the one message shown in the cases
            // that expect it, and must not be in the others.
            QVERIFY2((fx->presenter.Texts() == QStringList{Msg(MSG_2009)}) == c.bWarns, c.pWhat);
            if (c.bWarns)
                QCOMPARE(fx->presenter.vBoxes[0].nKind, MB_KIND_WARNING);
            // The file stores the name of the choice, while the component receives its number;
            // both are looked up from the same index.
            QCOMPARE(fx->ReadPlain("NETWORK", "Transport"), QLatin1String(TRANSPORT_NAMES.at(c.nTransport)));
            QCOMPARE(fx->ReadPlain("NETWORK", "MediaEncryption"),
                     QLatin1String(MEDIA_ENCRYPTION_NAMES.at(c.nEncryption)));
            QCOMPARE(ua->Arg("SetSIPTransport", "nTransport"), c.nTransport);
            QCOMPARE(ua->Arg("SetMediaEncryption", "nMode"), c.nEncryption);
            cleanup();
        }
    }

    // Pictures of every page for a person to look at (build/screenshots).
    void ScreenshotsOfEveryPage()
    {
        // The folder is created if needed, and older pictures of the same name are replaced. The
        // test checks only that a picture was taken and written, not what it shows.
        const QString sFolder = QStringLiteral(QEL_BUILD_DIR "/screenshots/");
        QDir().mkpath(sFolder);
        for (const std::int32_t nLanguage : {0, 1}) {
            StartPhone(nLanguage);
            MyVaxSIPInfo.tSIPState = STATE_ONLINE;
            Open();
            for (int nPage = 0; nPage < PAGE_COUNT; ++nPage) {
                window->SelectPage(static_cast<TConfigPage_OPT>(nPage));
                const QPixmap shot = window->grab();
                QVERIFY(!shot.isNull());
                // The name joins language and page number, such as configuration-BR-0.png for the
                // first page in language 0.
                QVERIFY(shot.save(sFolder + QStringLiteral("configuration-%1-%2.png")
                                                .arg(nLanguage == 0 ? "BR" : "US")
                                                .arg(nPage)));
            }
            cleanup();
        }
    }

    // A screen reader reads every page as the eye does: the page buttons
    // are buttons it presses to turn the page, the page says its name, and
    // every field, list, choice and button on it has a name of its own and,
    // where it acts, an action. In each language.
    void AReaderReadsAndTurnsEveryPage()
    {
        const char *const vPageButtons[] = {"cmdAccount", "cmdCodecs", "cmdDevices", "cmdAdvanced",
                                            "cmdNetwork", "cmdGeneral", "cmdAbout"};
        for (std::int32_t nLanguage : {0, 1, 2}) {
            StartPhone(nLanguage);
            Open();
            for (const char *pButton : vPageButtons) {
                // The page is turned through the accessibility interface and not by a mouse click,
                // since that is the path a screen reader uses.
                QAccessibleInterface *pPress = QAccessible::queryAccessibleInterface(W(pButton));
                QVERIFY(pPress != nullptr && pPress->actionInterface() != nullptr);
                QVERIFY2(!pPress->actionInterface()->actionNames().isEmpty(), pButton);
                pPress->actionInterface()->doAction(pPress->actionInterface()->actionNames().constFirst());
                auto *pPages = W<QStackedWidget>("pgcConfiguration");
                QWidget *pPage = pPages->currentWidget();
                // Buttons and pages pair up by object name: without their three-letter prefixes,
                // cmdAccount and tabAccount both read Account. A new page has to follow the same
                // naming.
                QCOMPARE(pPage->objectName().mid(3), QLatin1String(pButton).mid(3));
                const QString sPageName = QAccessible::queryAccessibleInterface(pPage)->text(QAccessible::Name);
                QCOMPARE(sPageName, QAccessible::queryAccessibleInterface(W(pButton))->text(QAccessible::Name));
                QVERIFY2(!sPageName.isEmpty(), pButton);
                // findChildren goes through all levels, so it also returns labels, containers and
                // the inner parts of Qt's own widgets; the conditions below sort those out.
                for (QWidget *pControl : pPage->findChildren<QWidget *>()) {
                    const bool bActs = qobject_cast<QAbstractButton *>(pControl) != nullptr;
                    const bool bField = qobject_cast<QLineEdit *>(pControl) != nullptr
                                        || qobject_cast<QComboBox *>(pControl) != nullptr
                                        || qobject_cast<QAbstractItemView *>(pControl) != nullptr;
                    // isVisibleTo() leaves out controls hidden on this page. Direct children of a
                    // combo box are skipped because a reader meets the box as one control.
                    if (!pControl->isVisibleTo(window.get()) || (!bActs && !bField)
                        || qobject_cast<QComboBox *>(pControl->parentWidget()) != nullptr)
                        continue;
                    QAccessibleInterface *pRead = QAccessible::queryAccessibleInterface(pControl);
                    const QString sWhere = QStringLiteral("%1 on %2 in language %3")
                                               .arg(pControl->objectName(), QLatin1String(pButton))
                                               .arg(nLanguage);
                    QVERIFY2(!pRead->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(sWhere + " has no name"));
                    // Qt falls back on a button's caption when it has no accessible name, so the
                    // arrow buttons would pass the check for an empty name and still be read as >>
                    // or <<.
                    QVERIFY2(pRead->text(QAccessible::Name) != QStringLiteral(">>")
                                 && pRead->text(QAccessible::Name) != QStringLiteral("<<"),
                             qPrintable(sWhere + " is read as its arrows"));
                    // Only buttons must offer an action; for fields, lists and choices a name is
                    // enough here.
                    if (bActs)
                        QVERIFY2(pRead->actionInterface() != nullptr
                                     && !pRead->actionInterface()->actionNames().isEmpty(),
                                 qPrintable(sWhere + " has no action"));
                }
            }
            cleanup();
        }
        // The keyboard reaches the page buttons (Tab lands on one of them, the
        // arrows go on to the next and turn its page, as in any group of choices).
        StartPhone(1);
        Open();
        QWidget *pOnTheWay = nullptr;
        // Not every page button has to accept Tab; one that does is enough, because the arrow keys
        // lead on from there.
        for (const char *pButton : vPageButtons)
            if (W(pButton)->focusPolicy() & Qt::TabFocus)
                pOnTheWay = W(pButton);
        QVERIFY(pOnTheWay != nullptr);
        // hasFocus() is true only in the active window, so the test waits for activation before it
        // sends keys.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        W("cmdAccount")->setFocus(Qt::TabFocusReason);
        // One press of the right arrow must do both things: show the codecs page and carry the
        // focus to its button.
        QTest::keyClick(W("cmdAccount"), Qt::Key_Right);
        QCOMPARE(W<QStackedWidget>("pgcConfiguration")->currentWidget(), W("tabCodecs"));
        QVERIFY(W("cmdCodecs")->hasFocus());
    }
};

// Written out instead of using QTEST_MAIN because the tests run under the program's own
// application class. The exit code is that of qExec, zero when everything passed.
int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    // The tests close the last window again and again; left at its default, Qt would take that as
    // a reason to quit while later tests still need the event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestConfiguration test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_configuration.moc"
