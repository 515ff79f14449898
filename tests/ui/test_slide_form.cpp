// The call-history lug and panel on the main window: creation by the
// one-second tick, placement, opening and closing, the items of the list
// and dialling by a click.
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TShownText.h"
#include "TQelApplication.h"
#include "untImageList.h"
#include "untPrincipal.h"
#include "untSkin.h"
#include "untSlideForm.h"
#include "untSlideFormHost.h"
#include "untSlideFormLug.h"
#include "TPictureKey.h"
#include "untValidate.h"
#include "untVax.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Makes the enum storable in a QVariant, which addColumn and QFETCH need to carry tDirection
// through the data table of ItemTextsAndIcons. The macro has to stand outside any namespace and
// ahead of that use.
Q_DECLARE_METATYPE(TCallDirection_OPT)

namespace {

// The day, month and hour are single digits, so the expected texts show whether a locale pads
// them: 07/03/2026 09:05:03 for pt_BR, 3/7/26 9:05:03 AM for en_US.
const QDateTime kStart(QDate(2026, 3, 7), QTime(9, 5, 3));

// Builds one stored call. The duration is in seconds, so 3725 is shown as 01:02:05. Missed is a
// flag of its own beside the direction: an incoming call with duration 0 counts as missed only
// when bMissed is set.
TCallHistoryInfo Entry(TCallDirection_OPT tDirection, const QString &sNumber, const QString &sName = {},
                       int nDuration = 0, bool bMissed = false)
{
    TCallHistoryInfo entry;
    entry.tCallDirection = tDirection;
    entry.bMissedCall = bMissed;
    entry.sName = sName;
    entry.sNumber = sNumber;
    // The history keeps the start as a number of days, so the texts checked later also depend on
    // the time surviving that conversion to the second.
    entry.tCallStartTime = DateTimeToDays(kStart);
    entry.nDuration = nDuration;
    return entry;
}

// Fills the global configuration, which init does after the controller's Create and before the
// window is built. The domain comes back as the host of the dialled URI, and the device names have
// to match the ones init gives to the fake user agent.
void ConfigureAccount()
{
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sUserName = QStringLiteral("1001");
    cfg.sAuthLogin = QStringLiteral("1001");
    cfg.sAuthPassword = QStringLiteral("pw");
    cfg.sDomain = QStringLiteral("pbx.local");
    cfg.sSIPProxyDefault = QStringLiteral("pbx.local");
    cfg.nSIPPort = 5060;
    cfg.nRTPPort = 10000;
    cfg.sAudioDeviceIn = QStringLiteral("Microphone");
    cfg.sAudioDeviceOut = QStringLiteral("Speaker");
    cfg.sAudioDeviceRing = QStringLiteral("Speaker");
}

}  // namespace

// Each test, and each row of a data-driven one, runs between its own init and cleanup, so the
// controller, adapter and window are new every time. History, SIP state, language and
// configuration are globals which a test sets before the step that reads them, usually before
// CreateSlide.
class TestSlideForm : public QObject {
    Q_OBJECT
private:
    // The members are declared in the order of dependence: the adapter refers to the user agent
    // and the controller, and the window to the controller. Implicit destruction would run in
    // reverse, which is the order cleanup follows explicitly.
    std::unique_ptr<TPhoneFixture> m_pFixture;
    std::unique_ptr<TValidate> m_pController;
    std::unique_ptr<TFakeSIPUserAgent> m_pUserAgent;
    std::unique_ptr<TVax> m_pAdapter;
    std::unique_ptr<TfrmPrincipal> m_pWindow;

    // Looked up through the window on each call, so it may be used only between init and cleanup.
    // Panel and Lug are created by the window's tick; the tests dereference them after CreateSlide
    // or a tick of their own.
    TCallHistorySlide &Slide() { return m_pWindow->CallHistorySlide(); }
    TfrmSlideFormLeft *Panel() { return Slide().Panel(); }
    TfrmSlideFormLeftLug *Lug() { return Slide().Lug(); }

    // The main window at 400, 100 with the lug and panel created.
    void CreateSlide()
    {
        // Moved before the tick because the tests compare absolute screen positions, all worked
        // out from a window whose left edge is at 400 and top at 100.
        m_pWindow->move(400, 100);
        // With STATE_NONE the tick would create nothing. Being online also lets the tests that
        // dial start a call straight away.
        MyVaxSIPInfo.tSIPState = STATE_ONLINE;
        m_pWindow->tmrOneSecTimer();
        QVERIFY(Panel() != nullptr);
        QVERIFY(Lug() != nullptr);
    }

    // The point is the middle of the 12 x 514 lug and lies inside its mask. Each click toggles the
    // panel, so a test has to keep count of its clicks to know whether the panel is open.
    void ClickLug() { Click(Lug()->imgBackGround(), QPoint(6, 257)); }

    static void Click(QWidget *pWidget, QPoint at)
    {
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, at);
    }

    // The controls of an item are found by object name, the item's index in brackets, as in
    // lblCallHistoryFirstLine[0]. Index 0 is the top item. The result is null when there is no
    // such item.
    QLabel *ItemLabel(const char *pName, int nIndex)
    {
        return Panel()->findChild<QLabel *>(QStringLiteral("%1[%2]").arg(QLatin1String(pName)).arg(nIndex));
    }

    // Reads the argument the fake recorded for Connect. Clear the fake before the action under
    // test, or an earlier call could supply the value.
    [[nodiscard]] QString DialedUri() const
    {
        return m_pUserAgent->Arg(QStringLiteral("Connect"), QStringLiteral("sToURI")).Text();
    }

private slots:
    // Runs once for the whole class, before the first init, so every window is built with the skin
    // already active.
    void initTestCase()
    {
        // The real skin, so that the pictures exist.
        QVERIFY(ActivateSkin(QStringLiteral(QEL_BUILD_DIR "/Lib/"), QStringLiteral("SkinQel")));
    }

    void init()
    {
        m_pFixture = std::make_unique<TPhoneFixture>();
        // The order matters: the adapter needs the user agent and the controller, and the window
        // needs the controller. The adapter is attached before the window is built, and the view
        // can be attached only once the window exists.
        m_pController = std::make_unique<TValidate>(m_pFixture->Services());
        m_pController->Create();
        QVERIFY(!m_pController->IsTerminationRequested());
        ConfigureAccount();
        m_pUserAgent = std::make_unique<TFakeSIPUserAgent>();
        // These are the names ConfigureAccount stored, set before the adapter is built on this
        // user agent.
        m_pUserAgent->SetDevices({QStringLiteral("Microphone")}, {QStringLiteral("Speaker")});
        m_pAdapter = std::make_unique<TVax>(*m_pUserAgent, *m_pController);
        m_pController->AttachAdapter(m_pAdapter.get());
        m_pWindow = std::make_unique<TfrmPrincipal>(*m_pController);
        m_pController->AttachView(m_pWindow.get());
        m_pWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
        // Boxes shown during the start are dropped, so that a test sees only those it causes
        // itself.
        m_pFixture->presenter.vBoxes.clear();
    }

    // Detaches each object from the controller before destroying it, so the controller is never
    // left with a pointer to a deleted view or adapter. The controller goes after everything that
    // refers to it, and the fixture whose services it was given goes last.
    void cleanup()
    {
        m_pController->AttachView(nullptr);
        m_pWindow.reset();
        m_pController->AttachAdapter(nullptr);
        m_pAdapter.reset();
        m_pUserAgent.reset();
        m_pController.reset();
        m_pFixture.reset();
        // The default locale belongs to the process and not to the window, so a test that set
        // pt_BR would otherwise change the date format in the tests after it.
        QLocale::setDefault(QLocale::c());
    }

    void NoWindowBeforeTheEngineStarts()
    {
        MyVaxSIPInfo.tCallHistory[0] = Entry(CALL_OUTGOING, QStringLiteral("5511"));
        // An entry is already stored here, so it is the state alone that keeps the tick from
        // creating the windows. RebuildCallHistory reports false as long as there is no list to
        // fill.
        MyVaxSIPInfo.tSIPState = STATE_NONE;
        m_pWindow->tmrOneSecTimer();
        QVERIFY(!Slide().Exists());
        QVERIFY(m_pWindow->findChildren<TfrmSlideFormLeftLug *>().isEmpty());
        QVERIFY(!m_pWindow->RebuildCallHistory());

        MyVaxSIPInfo.tSIPState = STATE_OFFLINE;  // started, not registered: created all the same
        m_pWindow->tmrOneSecTimer();
        // The second tick must find the existing pair and leave it alone; the counts of 1 below
        // would be 2 if each tick created its own.
        m_pWindow->tmrOneSecTimer();
        QCOMPARE(m_pWindow->findChildren<TfrmSlideFormLeftLug *>().size(), 1);
        QCOMPARE(m_pWindow->findChildren<TfrmSlideFormLeft *>().size(), 1);
        QVERIFY(Lug()->isVisible());
        QVERIFY(!Panel()->isVisible());
        QVERIFY(!Panel()->PanelOpen());
        // Tool windows of the main window that never take the focus.
        for (QWidget *pWindow : {static_cast<QWidget *>(Lug()), static_cast<QWidget *>(Panel())}) {
            QCOMPARE(pWindow->windowType(), Qt::Tool);
            QCOMPARE(pWindow->parentWidget(), m_pWindow.get());
            // Without this flag a click on the lug or the panel could take the keyboard focus away
            // from the main window.
            QVERIFY(pWindow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
            QVERIFY(pWindow->windowFlags() & Qt::FramelessWindowHint);
        }
        // The creation filled the list from the stored history.
        QCOMPARE(MyWindowComponentInfo.nCallHistoryTotal, 1);
        QCOMPARE(ItemLabel("lblCallHistoryFirstLine", 0)->text(), QStringLiteral("5511"));
    }

    void PlacementAndLugClicks()
    {
        CreateSlide();
        QCOMPARE(m_pWindow->geometry(), QRect(400, 100, 310, 587));
        // The closed lug touches the window's left edge: 400 - 12 = 388. Its top is 36 below the
        // window's: 100 + 36 = 136.
        QCOMPARE(Lug()->geometry(), QRect(388, 136, 12, 514));
        // The hidden panel already has its place, with its right edge at the window: 400 - 230 =
        // 170. Opening it therefore moves only the lug, to 170 - 12 = 158.
        QCOMPARE(Panel()->geometry(), QRect(170, 136, 230, 514));
        QCOMPARE(Lug()->imgBackGround()->geometry(), QRect(0, 0, 12, 514));
        // Only the drawn tab shows: the corner beside the rail is see-through.
        QVERIFY(!Lug()->mask().contains(QPoint(0, 0)));
        // This is the point ClickLug presses, so the clicks of these tests land on the part of the
        // lug that can be seen.
        QVERIFY(Lug()->mask().contains(QPoint(6, 257)));

        ClickLug();
        QVERIFY(Panel()->PanelOpen());
        QVERIFY(Panel()->isVisible());
        QCOMPARE(Lug()->geometry(), QRect(158, 136, 12, 514));
        QVERIFY(Panel()->ListLaidOut());
        QCOMPARE(Panel()->pnlCallHistoryList()->geometry(), QRect(0, 91, 223, 412));
        QCOMPARE(Panel()->cmdCallHistory()->text(), QStringLiteral("Histórico"));
        QVERIFY(Panel()->cmdCallHistory()->isChecked());

        ClickLug();
        QVERIFY(!Panel()->PanelOpen());
        QVERIFY(!Panel()->isVisible());
        QCOMPARE(Lug()->geometry(), QRect(388, 136, 12, 514));

        LanguageIndex = 1;  // the caption was set at the first opening only
        // The third click opens the panel again, now with the language at 1, and the Portuguese
        // caption has to remain.
        ClickLug();
        QCOMPARE(Panel()->cmdCallHistory()->text(), QStringLiteral("Histórico"));
    }

    // A double click on the lug opens the panel once, as one click does,
    // and one on a call tries it once (here: one "not registered" box).
    void DoubleClicksActOnce()
    {
        MyVaxSIPInfo.tCallHistory[0] = Entry(CALL_OUTGOING, QStringLiteral("2001"));
        CreateSlide();
        // Sent to the native window and not to the widget, so that Qt's own dispatch makes the
        // widget events out of the two presses. If both of them toggled the panel it would be
        // closed again at the check below.
        QTest::mouseDClick(Lug()->windowHandle(), Qt::LeftButton, {}, QPoint(6, 257));
        QVERIFY(Panel()->PanelOpen());
        // Set only after the slide exists. In this state a dial is refused with a box, so the
        // number of boxes tells how many times the item tried to call.
        MyVaxSIPInfo.tSIPState = STATE_REGISTERING;
        m_pFixture->presenter.vBoxes.clear();
        QWidget *pItem = Panel()->pnlCallHistoryMain(0);
        // The event goes to the panel's window, so the point inside the item has to be converted
        // to the panel's coordinates first.
        QTest::mouseDClick(Panel()->windowHandle(), Qt::LeftButton, {}, pItem->mapTo(Panel(), QPoint(20, 20)));
        QCOMPARE(m_pFixture->presenter.Texts(), QStringList{Msg(MSG_1002)});
    }

    void DragWithThePanelOpenMovesPanelAndLug()
    {
        CreateSlide();
        ClickLug();
        QWidget *pBackground = m_pWindow->findChild<QWidget *>(QStringLiteral("imgBackGround"));
        QVERIFY(pBackground);
        QTest::mousePress(pBackground, Qt::LeftButton, {}, QPoint(150, 300));
        // Built by hand so that it carries the held button: a move changes no button, hence
        // NoButton, while the pressed state holds LeftButton. It also gives the global position
        // that matches the local one.
        QMouseEvent move(QEvent::MouseMove, QPointF(187, 341), pBackground->mapToGlobal(QPointF(187, 341)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pBackground, &move);
        QTest::mouseRelease(pBackground, Qt::LeftButton, {}, QPoint(187, 341));
        // The pointer went from 150, 300 to 187, 341, a shift of 37, 41. The window goes from 400,
        // 100 to 437, 141, the panel's left edge from 170 to 207 and the lug's from 158 to 195.
        QCOMPARE(m_pWindow->pos(), QPoint(437, 141));
        QCOMPARE(Panel()->geometry(), QRect(207, 177, 230, 514));
        QCOMPARE(Lug()->geometry(), QRect(195, 177, 12, 514));

        ClickLug();  // closed, the lug stands against the window again
        // Worked out from the window's new place and not from the old one: 437 - 12 = 425.
        QCOMPARE(Lug()->geometry(), QRect(425, 177, 12, 514));
    }

    void MinimiseAndRestore_data()
    {
        QTest::addColumn<bool>("bByTray");
        QTest::newRow("tray icon") << true;
        QTest::newRow("taskbar") << false;  // the window manager restores the minimised window
    }

    void MinimiseAndRestore()
    {
        QFETCH(bool, bByTray);
        // Both ways back have to give the same result, although showNormal does not pass through
        // the tray icon's handler.
        const auto restore = [&] {
            if (bByTray)
                m_pWindow->tryPrincipalClick();
            else
                m_pWindow->showNormal();
        };
        CreateSlide();
        m_pWindow->imgMinimizeClick();
        QVERIFY(!Lug()->isVisible());
        QVERIFY(!Panel()->isVisible());
        restore();
        QVERIFY(Lug()->isVisible());
        QVERIFY2(!Panel()->isVisible(), "a closed panel stays closed");

        // Second round with the panel open: minimising hides it without closing it, so restoring
        // has to bring it back beside the lug.
        ClickLug();
        m_pWindow->imgMinimizeClick();
        QVERIFY(!Lug()->isVisible());
        QVERIFY(!Panel()->isVisible());
        restore();
        QVERIFY(Lug()->isVisible());
        QVERIFY(Panel()->isVisible());
    }

    // close() returns false when the window ignores its close event. Both windows must then still
    // be visible, since they are shown and hidden with the panel and the main window and not by a
    // close request.
    void CloseRequestsAreRefused()
    {
        CreateSlide();
        ClickLug();
        QVERIFY(!Lug()->close());
        QVERIFY(!Panel()->close());
        QVERIFY(Lug()->isVisible());
        QVERIFY(Panel()->isVisible());
    }

    void ItemTextsAndIcons_data()
    {
        QTest::addColumn<int>("nLanguage");
        QTest::addColumn<QString>("sLocale");
        QTest::addColumn<TCallDirection_OPT>("tDirection");
        QTest::addColumn<bool>("bMissed");
        QTest::addColumn<QString>("sNumber");
        QTest::addColumn<QString>("sName");
        QTest::addColumn<int>("nDuration");
        QTest::addColumn<QString>("sFirstLine");
        QTest::addColumn<QString>("sFirstLineHint");
        QTest::addColumn<QString>("sSecondLine");
        QTest::addColumn<QString>("sSecondLineHint");
        QTest::addColumn<int>("nPicture");
        QTest::addColumn<QString>("sIconHint");

        const QString sLong = QStringLiteral("5511987654321 (Maria Aparecida dos Santos Oliveira)");
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Picture 0 goes with outgoing calls, 1
        // with incoming and 2 with missed ones.
        QTest::newRow("BR outgoing with a name")
            << 0 << "pt_BR" << CALL_OUTGOING << false << "2001" << "Ana" << 3725 << "2001 (Ana)" << "2001 (Ana)"
            << "07/03/2026 09:05:03 - 01:02:05" << "Horário - Duração" << 0 << "Sainte";
        // The tags have to appear as typed in both the line and its hint. Taken as rich text, the
        // name would lose them and show as a bold Ana.
        QTest::newRow("BR incoming, markup in the name")
            << 0 << "pt_BR" << CALL_INCOMING << false << "2006" << "<b>Ana</b>" << 65 << "2006 (<b>Ana</b>)"
            << "2006 (<b>Ana</b>)" << "07/03/2026 09:05:03 - 00:01:05" << "Horário - Duração" << 1 << "Entrante";
        QTest::newRow("BR incoming without a name")
            << 0 << "pt_BR" << CALL_INCOMING << false << "2002" << "" << 65 << "2002" << "2002"
            << "07/03/2026 09:05:03 - 00:01:05" << "Horário - Duração" << 1 << "Entrante";
        // The direction is still incoming, but the missed flag takes precedence and selects
        // picture 2 and its own hint.
        QTest::newRow("BR missed")
            << 0 << "pt_BR" << CALL_INCOMING << true << "2003" << "Bia" << 0 << "2003 (Bia)" << "2003 (Bia)"
            << "07/03/2026 09:05:03 - 00:00:00" << "Horário - Duração" << 2 << "Perdida";
        // Duration 0 without the missed flag: the call keeps the picture and hint of its
        // direction, so a zero duration alone does not make it missed.
        QTest::newRow("US rejected")
            << 1 << "en_US" << CALL_INCOMING << false << "2004" << "" << 0 << "2004" << "2004"
            << "3/7/26 9:05:03 AM - 00:00:00" << "Time - Duration" << 1 << "Inbound";
        QTest::newRow("US canceled")
            << 1 << "en_US" << CALL_OUTGOING << false << "2005" << "" << 0 << "2005" << "2005"
            << "3/7/26 9:05:03 AM - 00:00:00" << "Time - Duration" << 0 << "Outbound";
        // The line shows the first 26 characters of the 51 and three dots, while the hint keeps
        // the whole text.
        QTest::newRow("US missed, name too long")
            << 1 << "en_US" << CALL_INCOMING << true << "5511987654321" << "Maria Aparecida dos Santos Oliveira"
            << 0 << "5511987654321 (Maria Apare..." << sLong << "3/7/26 9:05:03 AM - 00:00:00"
            << "Time - Duration" << 2 << "Missed";
    }

    void ItemTextsAndIcons()
    {
        QFETCH(int, nLanguage);
        QFETCH(QString, sLocale);
        QFETCH(TCallDirection_OPT, tDirection);
        QFETCH(bool, bMissed);
        QFETCH(QString, sNumber);
        QFETCH(QString, sName);
        QFETCH(int, nDuration);
        QFETCH(QString, sFirstLine);
        QFETCH(QString, sFirstLineHint);
        QFETCH(QString, sSecondLine);
        QFETCH(QString, sSecondLineHint);
        QFETCH(int, nPicture);
        QFETCH(QString, sIconHint);

        // Language and locale are separate settings: the first selects the words of the hints, the
        // second the date format. Both have to be set before CreateSlide, which builds the item's
        // texts.
        LanguageIndex = nLanguage;
        QLocale::setDefault(QLocale(sLocale));
        MyVaxSIPInfo.tCallHistory[0] = Entry(tDirection, sNumber, sName, nDuration, bMissed);
        CreateSlide();

        QLabel *pFirst = ItemLabel("lblCallHistoryFirstLine", 0);
        QLabel *pSecond = ItemLabel("lblCallHistorySecondLine", 0);
        QLabel *pIcon = ItemLabel("imgCallHistoryCallDirection", 0);
        QVERIFY(pFirst && pSecond && pIcon);
        // What the user reads: a caller's name is never taken for markup.
        QCOMPARE(ShownText(pFirst), sFirstLine);
        QCOMPARE(ShownToolTip(pFirst->toolTip()), sFirstLineHint);
        QCOMPARE(ShownText(pSecond), sSecondLine);
        QCOMPARE(ShownToolTip(pSecond->toolTip()), sSecondLineHint);
        QCOMPARE(ShownToolTip(pIcon->toolTip()), sIconHint);
        const QImage expected = m_pWindow->ImageLists().imlImages16x16.Picture(nPicture).toImage();
        // Without this check a missing picture in the list would compare equal to an icon that
        // shows nothing.
        QVERIFY(!expected.isNull());
        QCOMPARE(pIcon->pixmap().toImage(), expected);

        // The item's layout.
        QWidget *pMain = Panel()->pnlCallHistoryMain(0);
        QVERIFY(pMain);
        // The separator is 1 pixel high at y 69, which leaves one row below it: 69 + 1 + 1 = 71.
        // The tests that place or click items rely on this height.
        QCOMPARE(pMain->height(), 71);
        QWidget *pSeparator = pMain->findChild<QWidget *>(QStringLiteral("pnlCallHistorySeparator[0]"));
        QVERIFY(pSeparator);
        QCOMPARE(pSeparator->geometry(), QRect(8, 69, 198, 1));
        QCOMPARE(pSeparator->palette().color(QPalette::Window), QColor(0xC0, 0xC1, 0xC3));
        QCOMPARE(pFirst->pos(), QPoint(8, 14));
        QVERIFY(pFirst->font().bold());
        QCOMPARE(pFirst->font().pointSize(), 10);
        QCOMPARE(pSecond->pos(), QPoint(32, 38));
        QCOMPARE(pSecond->font().pointSize(), 8);
        QCOMPARE(pIcon->geometry(), QRect(8, 37, 16, 16));
        // The hints belong to the single labels; the item's free area has none.
        QVERIFY(pMain->toolTip().isEmpty());
    }

    void NewestOnTopAfterAHangUp()
    {
        MyVaxSIPInfo.tCallHistory[0] = Entry(CALL_INCOMING, QStringLiteral("4000"));
        CreateSlide();
        ClickLug();
        m_pUserAgent->Clear();
        QVERIFY(m_pController->Dial(QStringLiteral("5511")));
        // The test raises the engine's event itself to bring the dialled call to STATE_INCALL. The
        // hang-up then ends an established call, which is stored and shown in the list.
        m_pUserAgent->Events()->OnSuccessToConnect(0, QStringLiteral("10.0.0.2"), 40000);
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_INCALL);
        QVERIFY(m_pController->HangUp(false, false, false));

        QCOMPARE(MyWindowComponentInfo.nCallHistoryTotal, 2);
        // The new call takes index 0 and pushes the stored 4000 down to index 1.
        QCOMPARE(ItemLabel("lblCallHistoryFirstLine", 0)->text(), QStringLiteral("5511"));
        QCOMPARE(ItemLabel("lblCallHistoryFirstLine", 1)->text(), QStringLiteral("4000"));
        QCOMPARE(ItemLabel("imgCallHistoryCallDirection", 0)->toolTip(), QStringLiteral("Sainte"));
        QVERIFY(Panel()->pnlCallHistoryList()->isVisible());
        // A layout normally waits for a posted event before it places its widgets. Activating it
        // here makes the y positions valid at once; the second item starts right at 71, with no
        // gap after the first.
        Panel()->pnlCallHistoryList()->widget()->layout()->activate();
        QCOMPARE(Panel()->pnlCallHistoryMain(0)->y(), 0);
        QCOMPARE(Panel()->pnlCallHistoryMain(1)->y(), 71);
        QVERIFY(Panel()->pnlCallHistoryMain(2) == nullptr);
    }

    void ClickAnywhereOnAnItemDialsItsDigits()
    {
        MyVaxSIPInfo.tCallHistory[0] = Entry(CALL_OUTGOING, QStringLiteral("2001"));
        MyVaxSIPInfo.tCallHistory[1] = Entry(CALL_INCOMING, QStringLiteral("(021) 555-12 34"), QStringLiteral("Ana"));
        CreateSlide();
        ClickLug();
        // A leftover number that the click has to replace; it differs from the expected digits, so
        // it cannot pass for the result.
        MyWindowComponentInfo.sDigits = QStringLiteral("77");
        for (const char *pControl : {"pnlCallHistoryMain", "pnlCallHistorySeparator", "lblCallHistoryFirstLine",
                                     "lblCallHistorySecondLine", "imgCallHistoryCallDirection"}) {
            // The click of the previous pass has started a call. State, recorded calls and number
            // box are all put back, so that each control has to dial and fill the box by itself.
            MyVaxSIPInfo.tSIPState = STATE_ONLINE;
            m_pUserAgent->Clear();
            m_pWindow->SetcboNumberText(QString());
            auto *pWidget = Panel()->findChild<QWidget *>(QStringLiteral("%1[1]").arg(QLatin1String(pControl)));
            QVERIFY2(pWidget, pControl);
            // QTest takes a null point, and 0, 0 is one, as the middle of the widget. The event is
            // delivered to this very widget, even where a child lies over that point.
            Click(pWidget, QPoint(0, 0));
            // Only the digits of the stored number are dialled: (021) 555-12 34 becomes
            // 0215551234, without the brackets, the dash and the spaces.
            QCOMPARE(DialedUri(), QStringLiteral("sip:0215551234@pbx.local"));
            QCOMPARE(m_pWindow->cboNumberText(), QStringLiteral("0215551234"));
            QCOMPARE(MyWindowComponentInfo.sDigits, QStringLiteral("0215551234"));  // the box's number is the typed one
        }
        QVERIFY(m_pFixture->presenter.vBoxes.empty());
    }

    void ClickBelowTheLastItemDialsNothing()
    {
        MyVaxSIPInfo.tCallHistory[0] = Entry(CALL_OUTGOING, QStringLiteral("2001"));
        CreateSlide();
        ClickLug();
        QWidget *pItems = Panel()->pnlCallHistoryList()->widget();
        pItems->layout()->activate();
        // One item is 71 high, so this point lies 40 pixels below its end. The childAt check makes
        // sure that no control is there before the click.
        const QPoint below(100, 71 + 40);
        QCOMPARE(pItems->childAt(below), nullptr);
        m_pUserAgent->Clear();
        Click(pItems, below);
        QCOMPARE(m_pUserAgent->Count(QStringLiteral("Connect")), 0);
        QVERIFY(m_pFixture->presenter.vBoxes.empty());
    }

    // The open panel with a full history, saved under the build folder to be
    // looked at.
    void ScreenshotOfTheOpenPanel()
    {
        QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
        const QStringList vNames = {QStringLiteral("Ana Souza"), QString(), QStringLiteral("Central de Atendimento ao Cliente")};
        // The rows repeat in threes: k = 0 is outgoing with a name and 7 seconds, k = 1 incoming
        // without a name and 67 seconds, k = 2 missed with a long name and duration 0.
        for (int k = 0; k < CALL_HISTORY_SIZE; ++k)
            MyVaxSIPInfo.tCallHistory[static_cast<std::size_t>(k)] =
                Entry(k % 3 == 0 ? CALL_OUTGOING : CALL_INCOMING, QStringLiteral("55119876%1").arg(5000 + k),
                      vNames[k % 3], k % 3 == 2 ? 0 : 60 * k + 7, k % 3 == 2);
        CreateSlide();
        ClickLug();
        QCOMPARE(MyWindowComponentInfo.nCallHistoryTotal, CALL_HISTORY_SIZE);
        QVERIFY(QTest::qWaitForWindowExposed(Panel()));

        // Smallest rectangle holding all three windows. Its top left corner becomes 0, 0 of the
        // picture, so each window is drawn at its screen position minus that corner.
        const QRect rAll = Lug()->geometry().united(Panel()->geometry()).united(m_pWindow->geometry());
        QImage shot(rAll.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        {
            QPainter painter(&shot);
            for (QWidget *pWindow : {static_cast<QWidget *>(m_pWindow.get()), static_cast<QWidget *>(Panel()),
                                     static_cast<QWidget *>(Lug())}) {
                QPixmap picture = pWindow->grab();
                const QPoint at = pWindow->geometry().topLeft() - rAll.topLeft();
                // grab() renders the whole widget, so the window's shape has to be applied as a
                // clip. An empty mask means that the window has no shape, not that nothing of it
                // shows.
                painter.setClipRegion(pWindow->mask().isEmpty() ? QRegion(picture.rect()).translated(at)
                                                                : pWindow->mask().translated(at));
                painter.drawPixmap(at, picture);
            }
        }
        const QString sFile = QStringLiteral(QEL_BUILD_DIR "/screenshots/slide_form_open.png");
        QVERIFY(QDir().mkpath(QFileInfo(sFile).path()));
        QVERIFY(shot.save(sFile));

        // The panel's colour between the items, and a separator line.
        const QPoint panelAt = Panel()->geometry().topLeft() - rAll.topLeft();
        // The first line of an item starts 14 below its top, so at 5 only the background is there.
        // The list itself begins 91 below the top of the panel.
        QCOMPARE(QColor(shot.pixel(panelAt + QPoint(150, 91 + 5))), QColor(235, 236, 237));
        // 69 is the row of the first item's separator, which runs from x 8 to 205 and so covers x
        // 100.
        QCOMPARE(QColor(shot.pixel(panelAt + QPoint(100, 91 + 69))), QColor(0xC0, 0xC1, 0xC3));
    }

    // With the panel closed nothing but the lug's grip shows beside the
    // window, and the pictures are drawn at the screen's pixel ratio (this
    // runs at scale 1 and, as ui_test_slide_form_scale2, at scale 2). The
    // screen as X composes it (each window through its shape) is saved to
    // build/screenshots/offscreen-history-closed-x<scale>.png.
    void TheClosedPanelShowsOnlyTheLugsGrip()
    {
        CreateSlide();
        QVERIFY(!Panel()->isVisible());
        const qreal dRatio = m_pWindow->devicePixelRatioF();
        QCOMPARE(m_pWindow->Key("imgD5")->pixmap().devicePixelRatio(), dRatio);
        // The picture measures 96 x 54 in logical pixels, so at scale 2 the pixmap must hold 192 x
        // 108 real ones and not an enlarged smaller picture.
        QCOMPARE(m_pWindow->Key("imgD5")->pixmap().size(), (QSizeF(96, 54) * dRatio).toSize());

        const QRect main = m_pWindow->frameGeometry();
        const QRect lug = Lug()->geometry();
        // QRect::right() is the last column inside the rectangle, so the next one has to be the
        // window's first: the two touch without gap or overlap.
        QCOMPARE(lug.right() + 1, main.left());
        const QRect area = main.united(lug);
        // The image is allocated in real pixels, and the ratio set on it lets the painter work in
        // logical ones. The fill is transparent, so any pixel with alpha other than 0 was drawn by
        // a window.
        QImage screen(area.size() * dRatio, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(dRatio);
        screen.fill(Qt::transparent);
        {
            QPainter painter(&screen);
            for (QWidget *pWindow : {static_cast<QWidget *>(m_pWindow.get()), static_cast<QWidget *>(Lug())}) {
                // save and restore keep the shift and the clip of one window from carrying over to
                // the next.
                painter.save();
                painter.translate(pWindow->geometry().topLeft() - area.topLeft());
                if (!pWindow->mask().isEmpty())
                    painter.setClipRegion(pWindow->mask());
                painter.drawPixmap(0, 0, pWindow->grab());
                painter.restore();
            }
        }
        QDir().mkpath(QStringLiteral(QEL_BUILD_DIR "/screenshots"));
        screen.save(QStringLiteral(QEL_BUILD_DIR "/screenshots/offscreen-history-closed-x%1.png").arg(dRatio));

        // The rows of the strip left of the window where anything shows.
        int nFirst = -1;
        int nLast = -1;
        int nRows = 0;
        // pixel() counts real pixels whatever the image's ratio, so the 12 columns of the lug
        // become 24 at scale 2.
        for (int y = 0; y < screen.height(); ++y) {
            bool bShows = false;
            for (int x = 0; x < qRound(lug.width() * dRatio); ++x)
                bShows = bShows || qAlpha(screen.pixel(x, y)) != 0;
            if (!bShows)
                continue;
            nFirst = nFirst < 0 ? y : nFirst;
            nLast = y;
            ++nRows;
        }
        QVERIFY2(nRows > 0, "no lug beside the window");
        // The first and last rows span exactly as many rows as were counted only when there is no
        // empty row between them: rows 10 to 14 give 5, and a gap at 12 would leave 4.
        QCOMPARE(nLast - nFirst + 1, nRows);  // one piece
        // A quarter of the lug's height is the limit, 128.5 rows at scale 1 and 257 at scale 2. A
        // lug drawn over its full height would exceed it.
        QVERIFY2(nRows < lug.height() * dRatio / 4, qPrintable(QStringLiteral("%1 rows show").arg(nRows)));
        const int nMiddle = qRound((lug.center().y() - area.top()) * dRatio);
        QVERIFY(nFirst < nMiddle && nMiddle < nLast);  // the grip, halfway up the lug
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    // Each cleanup destroys the main window. By default Qt asks the application to quit when the
    // last window closes, which could disturb the event loops of later tests.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestSlideForm test;
    // qExec returns the number of failed tests, which becomes the exit code, so 0 means that all
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_slide_form.moc"
