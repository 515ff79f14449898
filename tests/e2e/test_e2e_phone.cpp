// The real program on a virtual X display, registered to Kamailio, used
// with the mouse and the keyboard through xdotool against a baresip peer.
// Run by scripts/sip-netns + scripts/e2e-display; screenshots go to
// <build>/screenshots/e2e-*.png, the figures to <build>/e2e-figures.txt.
#include "TSipTestKit.h"
#include "TWireCapture.h"
#include "untConfig.h"
#include "untProfile.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>

namespace {

// The phone's RTP port, in its settings and on the wire.
constexpr int kPhoneRtpPort = 12000;
constexpr const char *kPhoneRtpPortText = "12000";

const QString kBuildDir = QStringLiteral(QEL_BUILD_DIR);
constexpr int kWindowWidth = 310;
constexpr int kWindowHeight = 587;

// Points of the window, in window coordinates: a spot on the face of a key
// (beside its glyph), and the centre to click.
const QPoint kDialFace{106 + 14, 465 + 28};
const QPoint kDialCentre{106 + 48, 465 + 28};
const QPoint kAnswerCentre{30 + 48, 420 + 28};
const QPoint kRejectFace{180 + 14, 420 + 28};
const QPoint kRejectCentre{180 + 48, 420 + 28};
const QPoint kMinimizeCentre{237 + 15, 13 + 6};
// The call-history lug (12 x 514, top 36 below the window's) and its panel
// (230 wide) at the window's left: the face of the lug's grip, where the
// lug is drawn (above it nothing shows), the spot that opens the panel,
// the panel's face and the separator under its first call.
const QPoint kLugGrip{-6, 36 + 290};
const QPoint kAboveLugGrip{-6, 36 + 64};
const QPoint kLugCentre{-6, 36 + 257};
const QPoint kPanelFace{-230 + 150, 36 + 96};
const QPoint kFirstCallSeparator{-230 + 100, 36 + 91 + 69};
const QRect kWindowArea{-10, -10, kWindowWidth + 20, kWindowHeight + 20};
const QRect kWithOpenPanelArea{-252, -10, 242 + kWindowWidth + 20, kWindowHeight + 20};
const QPoint kHoldCentre{87 + 13, 170 + 13};
const QPoint kMicrophoneCentre{10 + 10, 58 + 10};

QString Xdotool(const QStringList &vArguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), vArguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The phone's settings, written through the real cipher as a provisioned file.
using TSettingValues = std::vector<std::array<const char *, 3>>;

void Provision(const QString &sConfigHome, const TSettingValues &vExtra = {})
{
    const QString sAppData = sConfigHome + QStringLiteral("/Velmora/QelPhone/");
    QDir().mkpath(sAppData + QStringLiteral("Lib"));
    TSettingsCipher cipher;
    ASSERT_TRUE(cipher.CreateSettingsCipher(QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)));
    TIniProfile profile(SettingsFileName(sAppData));
    TSettingsFile settings(profile, cipher);
    const std::vector<std::array<const char *, 3>> vValues = {
        {"SIP", "SIPName", "1001"},          {"SIP", "SIPAuthLogin", "1001"},
        {"SIP", "SIPAuthPassword", "pw1001"}, {"SIP", "SIPDomain", "127.0.0.1"},
        {"SIP", "SIPProxy", kProxy},          {"SIP", "RegisterToProxy", "True"},
        {"SIP", "SIPExpire", "600"},          {"NETWORK", "SIPPort", "5070"},
        {"NETWORK", "RTPPort", kPhoneRtpPortText},      {"CODECS", "CODEC_1", "G711 U-LAW"},
        {"ADVANCED", "EnableEchoNoiseCancellation", "False"},
        {"URLREQUEST", "Enabled", "False"},
    };
    for (const auto &value : vValues)
        ASSERT_TRUE(settings.WriteSetting(QLatin1String(value[0]), QLatin1String(value[1]),
                                          QLatin1String(value[2])));
    for (const auto &value : vExtra)
        ASSERT_TRUE(settings.WriteSetting(QLatin1String(value[0]), QLatin1String(value[1]),
                                          QLatin1String(value[2])));
}

// The running phone and what the screen shows of it.
class TPhoneOnScreen {
public:
    // vExtra: settings beyond the test account.
    explicit TPhoneOnScreen(const TSettingValues &vExtra = {})
    {
        Provision(m_Home.path() + QStringLiteral("/config"), vExtra);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_Home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_Home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_Process.setProcessEnvironment(env);
        m_Process.setProcessChannelMode(QProcess::MergedChannels);
        m_Process.setStandardOutputFile(kBuildDir + QStringLiteral("/e2e-phone.log"), QIODevice::Append);
        m_Clock.start();
        m_Process.start(kBuildDir + QStringLiteral("/qelphone"), {});
    }
    ~TPhoneOnScreen()
    {
        if (m_Process.state() != QProcess::NotRunning) {
            m_Process.terminate();
            if (!m_Process.waitForFinished(8000))
                m_Process.kill();
        }
    }

    // Waits until the phone's window is mapped; its id and place are kept.
    bool WaitForWindow(int nTimeoutMs = 10000)
    {
        return WaitUntil([&] {
            for (const QString &sId : Xdotool({"search", "--onlyvisible", "--name", "^Qel Phone$"}).split('\n')) {
                if (sId.isEmpty())
                    continue;
                const QString sShape = Xdotool({"getwindowgeometry", "--shell", sId});
                if (!sShape.contains(QStringLiteral("WIDTH=%1").arg(kWindowWidth)))
                    continue;
                m_sWindow = sId;
                m_Origin = QPoint(Value(sShape, "X"), Value(sShape, "Y"));
                return true;
            }
            return false;
        }, nTimeoutMs);
    }
    [[nodiscard]] bool IsViewable() const
    {
        return Xdotool({"search", "--onlyvisible", "--name", "^Qel Phone$"}).split('\n').contains(m_sWindow);
    }

    [[nodiscard]] QColor Pixel(QPoint windowPoint) const
    {
        const QPoint p = m_Origin + windowPoint;
        return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    bool WaitForColour(QPoint windowPoint, const std::function<bool(QColor)> &test, int nTimeoutMs = 10000)
    {
        return WaitUntil([&] { return test(Pixel(windowPoint)); }, nTimeoutMs);
    }
    // The screen around the window; area is in window coordinates.
    void Screenshot(const QString &sName, QRect area = kWindowArea) const
    {
        QDir().mkpath(kBuildDir + QStringLiteral("/screenshots"));
        area.translate(m_Origin);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(kBuildDir + QStringLiteral("/screenshots/e2e-") + sName + QStringLiteral(".png"));
    }
    void Click(QPoint windowPoint) const
    {
        const QPoint p = m_Origin + windowPoint;
        Xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(60);
        Xdotool({"click", "1"});
        QThread::msleep(60);
    }
    void Type(const QString &sText, const QString &sThenKey) const
    {
        Xdotool({"windowfocus", "--sync", m_sWindow});
        Xdotool({"type", "--delay", "40", sText});
        Xdotool({"key", sThenKey});
    }
    [[nodiscard]] qint64 ElapsedMs() const { return m_Clock.elapsed(); }
    // Seconds since StartCallClock(), to relate a peer's recording to the call.
    void StartCallClock() { m_CallClock.start(); }
    [[nodiscard]] double CallSeconds() const { return static_cast<double>(m_CallClock.elapsed()) / 1000.0; }
    [[nodiscard]] int RssKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_Process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toInt();
        return -1;
    }
    [[nodiscard]] QPoint Origin() const { return m_Origin; }
    [[nodiscard]] const QString &WindowId() const { return m_sWindow; }

private:
    static int Value(const QString &sShell, const char *pName)
    {
        for (const QString &sLine : sShell.split('\n'))
            if (sLine.startsWith(QLatin1String(pName) + QLatin1Char('=')))
                return sLine.section('=', 1).toInt();
        return 0;
    }

    QTemporaryDir m_Home;
    QProcess m_Process;
    QElapsedTimer m_Clock;
    QElapsedTimer m_CallClock;
    QString m_sWindow;
    QPoint m_Origin;
};

bool IsGreen(QColor c) { return c.green() > 130 && c.red() < 100; }
bool IsRed(QColor c) { return c.red() > 180 && c.green() < 120; }
bool IsBlue(QColor c) { return c.blue() > 200 && c.red() < 100; }
bool IsPanelFace(QColor c) { return c == QColor(235, 236, 237); }
// The grip is a key's face: dark slate, never the black of the empty screen.
bool IsKeyFace(QColor c) { return c.blue() > 50 && c.blue() < 90 && c.red() > 30 && c.red() < 70; }

void WriteFigures(const QString &sText)
{
    QFile file(kBuildDir + QStringLiteral("/e2e-figures.txt"));
    if (file.open(QIODevice::Append))
        file.write(sText.toUtf8() + '\n');
}

// Starts the phone and waits until it is registered ("Available": the
// keys come alive); records the figures.
void StartRegistered(TPhoneOnScreen &phone, const QString &sRun)
{
    ASSERT_TRUE(phone.WaitForWindow()) << "no phone window";
    const qint64 nShownMs = phone.ElapsedMs();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen)) << "the dial key never came alive";
    const qint64 nAvailableMs = phone.ElapsedMs();
    LetThePhoneCatchUp(300);
    WriteFigures(QStringLiteral("%1: process start -> window shown %2 ms, -> Available %3 ms, RSS registered %4 KiB")
                     .arg(sRun).arg(nShownMs).arg(nAvailableMs).arg(phone.RssKiB()));
}

// What the peer received during one call: the newest "dec" recording its
// sndfile module wrote into sFolder (complete once the call is closed).
TWave Received(const QString &sFolder)
{
    const QStringList vNames = QDir(sFolder).entryList({QStringLiteral("*dec.wav")}, QDir::Files, QDir::Time);
    return vNames.isEmpty() ? TWave{} : ReadWave(sFolder + QLatin1Char('/') + vNames.first());
}

// The part of a recording between two points, in seconds from its start
// (negative: from its end).
TWave Part(const TWave &wave, double dFromS, double dToS)
{
    const auto nCount = static_cast<double>(wave.vSamples.size());
    auto index = [&](double dS) {
        const double dAt = dS < 0 ? nCount + dS * wave.nRate : dS * wave.nRate;
        return static_cast<std::ptrdiff_t>(std::clamp(dAt, 0.0, nCount));
    };
    TWave part = wave;
    part.vSamples.assign(wave.vSamples.begin() + index(dFromS), wave.vSamples.begin() + index(dToS));
    return part;
}

// Re-INVITEs the peer has received so far (each is a new offer to it).
long Offers(const TBaresipPeer &peer)
{
    return std::count_if(peer.vEvents.begin(), peer.vEvents.end(), [](const QJsonObject &event) {
        return event.value("type").toString() == QLatin1String("CALL_REMOTE_SDP")
               && event.value("param").toString() == QLatin1String("offer");
    });
}

TEST(E2EPhone, CallsWithTheMouseAndTheKeyboardWithATray)
{
    QTemporaryDir sndDir;
    TBaresipPeer peer("1003", 5082, 4443, "auto",
                      {QStringLiteral("module_app sndfile.so"), QStringLiteral("snd_path %1").arg(sndDir.path())});
    ASSERT_TRUE(peer.Start());
    TPhoneOnScreen phone;
    StartRegistered(phone, QStringLiteral("with tray"));

    // Corners are cut: outside the round shape the black root shows.
    EXPECT_EQ(phone.Pixel({1, 1}), QColor(Qt::black));
    EXPECT_EQ(phone.Pixel({kWindowWidth - 2, kWindowHeight - 2}), QColor(Qt::black));
    EXPECT_NE(phone.Pixel({20, 300}), QColor(Qt::black));
    phone.Screenshot(QStringLiteral("idle"));

    // An incoming call, answered with the dial key at its ringing place.
    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(phone.WaitForColour(kRejectFace, IsRed)) << "no ringing layout";
    LetThePhoneCatchUp(300);
    phone.Screenshot(QStringLiteral("ringing"));
    phone.Click(kAnswerCentre);
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    phone.StartCallClock();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsRed)) << "no hang-up key";
    LetTheCallRun(1200);
    phone.Screenshot(QStringLiteral("incall"));

    // The hold key puts the call on hold at the peer and, clicked again,
    // takes it back: each click is a new offer to it; its recording of what
    // it received lacks the held time (baresip records the call up to the
    // hold), and the phone's voice goes to it again after the resume.
    const long nOffers = Offers(peer);
    phone.Click(kHoldCentre);
    ASSERT_TRUE(WaitUntil([&] { return Offers(peer) == nOffers + 1; })) << peer.EventText().toStdString();
    LetTheCallRun(2000);
    phone.Screenshot(QStringLiteral("held"));
    TWireCapture resumed;
    ASSERT_TRUE(resumed.Start());
    phone.Click(kHoldCentre);
    ASSERT_TRUE(WaitUntil([&] { return Offers(peer) == nOffers + 2; })) << peer.EventText().toStdString();
    LetTheCallRun(2000);
    resumed.Stop();
    EXPECT_FALSE(peer.HasEvent("CALL_CLOSED"));
    const double dCallS = phone.CallSeconds();
    phone.Click(kDialCentre);
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen));
    const TWave heard = Received(sndDir.path());
    ASSERT_GT(heard.nRate, 0);
    const double dHeardS = static_cast<double>(heard.vSamples.size()) / heard.nRate;
    EXPECT_LT(dHeardS, dCallS - 1.0) << "the peer kept receiving while held";
    EXPECT_GT(ToneLevel(Part(heard, -1.0, -0.1), 1000), 0.01);
    // 20 ms packets: more than a second of voice in the two seconds after the resume.
    EXPECT_GT(resumed.Rtp(kPhoneRtpPort, 0).nPackets, 50) << "the peer received nothing after the resume";
    peer.vEvents.clear();

    // Dialling the peer by typing its number and Enter; it answers by itself.
    phone.Type(QStringLiteral("1003"), QStringLiteral("Return"));
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsRed));
    phone.Screenshot(QStringLiteral("dialled"));
    // The microphone key mutes the line: the 1 kHz of the phone's microphone
    // reaches the peer before the click, silence after it.
    LetTheCallRun(1500);
    phone.Click(kMicrophoneCentre);
    LetTheCallRun(2000);
    phone.Screenshot(QStringLiteral("muted"));
    phone.Click(kDialCentre);
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen));
    const TWave received = Received(sndDir.path());
    ASSERT_GT(received.vSamples.size(), static_cast<size_t>(3 * received.nRate));
    const double dBefore = ToneLevel(Part(received, 0.2, 1.2), 1000);
    const double dAfter = ToneLevel(Part(received, -1.0, -0.1), 1000);
    EXPECT_GT(dBefore, 0.01);
    EXPECT_LT(dAfter, dBefore / 20) << "before the mute " << dBefore;
    EXPECT_LT(Rms(Part(received, -1.0, -0.1)), 0.005);
    peer.vEvents.clear();

    // A second call rejected with the reject key: the peer hears busy.
    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(phone.WaitForColour(kRejectFace, IsRed)) << "no ringing layout";
    phone.Click(kRejectCentre);
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED", "486")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen));

    // The lug at the window's left edge opens the call-history panel, which
    // lists the calls just taken.
    ASSERT_TRUE(phone.WaitForColour(kLugGrip, IsKeyFace)) << "no call-history lug";
    EXPECT_EQ(phone.Pixel(kAboveLugGrip), QColor(Qt::black)) << "a strip of the lug shows beside the window";
    EXPECT_FALSE(IsPanelFace(phone.Pixel(kPanelFace)));
    phone.Click(kLugCentre);
    ASSERT_TRUE(phone.WaitForColour(kPanelFace, IsPanelFace)) << "the lug did not open the panel";
    EXPECT_EQ(phone.Pixel(kFirstCallSeparator), QColor(0xC0, 0xC1, 0xC3)) << "no call in the list";
    LetThePhoneCatchUp(300);
    phone.Screenshot(QStringLiteral("history"), kWithOpenPanelArea);

    // With a tray, minimising hides the window and the tray icon brings it back.
    phone.Click(kMinimizeCentre);
    ASSERT_TRUE(WaitUntil([&] { return !phone.IsViewable(); }, 5000)) << "the window stayed";
    QString sTrayIcon;
    for (const QString &sId : Xdotool({"search", "--onlyvisible", "--classname", "qelphone"}).split('\n'))
        if (!sId.isEmpty() && sId != phone.WindowId())
            sTrayIcon = sId;
    ASSERT_FALSE(sTrayIcon.isEmpty()) << "no tray icon";
    Xdotool({"mousemove", "--window", sTrayIcon, "8", "8"});
    Xdotool({"click", "1"});
    EXPECT_TRUE(WaitUntil([&] { return phone.IsViewable(); }, 5000)) << "the tray click did not restore";
    // The panel was open: it comes back with the window.
    EXPECT_TRUE(phone.WaitForColour(kPanelFace, IsPanelFace, 5000)) << "the panel stayed hidden";
}

TEST(E2EPhone, WithoutATrayMinimisingKeepsTheWindowReachable)
{
    TPhoneOnScreen phone;
    StartRegistered(phone, QStringLiteral("without tray"));
    phone.Screenshot(QStringLiteral("notray-idle"));
    phone.Click(kMinimizeCentre);
    AllowTimeForStrayEvents(500);
    EXPECT_TRUE(phone.IsViewable());
}

// Without a tray: the desktop's selection never reaches the dial box, a
// notice in the window never takes the answer key's click, and a ring
// leaves the keyboard with the window the agent types in.
TEST(E2EPhone, WithoutATrayEachClickActsOnceAndTheKeyboardStaysPut)
{
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());
    // A ring device that this machine lacks: every call shows the device notice.
    TPhoneOnScreen phone({{"AUDIO", "DeviceRing", "Missing Ringer"}});
    ASSERT_TRUE(phone.WaitForWindow()) << "no phone window";
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen)) << "the dial key never came alive";

    // The peer's number as the desktop's selection, and a middle click into
    // the emptied box: nothing goes in, so Enter dials nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("1003"), QClipboard::Selection);
    const QPoint kBox{150, 226};
    phone.Click(kBox);
    const QPoint p = phone.Origin() + kBox;
    Xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    LetThePhoneCatchUp(100);
    Xdotool({"click", "2"});
    AllowTimeForStrayEvents(300);  // the phone would ask for the selection here
    Xdotool({"windowfocus", "--sync", phone.WindowId()});
    Xdotool({"key", "Return"});
    EXPECT_FALSE(peer.WaitEvent("CALL_INCOMING", QString(), 2000)) << "the selection was dialled";
    Xdotool({"key", "Return"});  // closes the empty-number message
    LetThePhoneCatchUp(500);

    // A call out shows the missing-device notice; the peer then calls back
    // while it shows.
    phone.Type(QStringLiteral("1003"), QStringLiteral("Return"));
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsRed));
    phone.Click(kDialCentre);
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen));
    peer.vEvents.clear();

    // Another window has the keyboard when the call comes in.
    QRasterWindow other;
    other.setTitle(QStringLiteral("typing elsewhere"));
    other.setGeometry(600, 20, 200, 120);
    other.show();
    other.requestActivate();
    const QString sOther = QString::number(other.winId());
    ASSERT_TRUE(WaitUntil([&] { return Xdotool({"getwindowfocus"}) == sOther; }, 5000)) << "no focus for the other window";

    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(phone.WaitForColour(kRejectFace, IsRed)) << "no ringing layout";
    LetThePhoneCatchUp(300);
    phone.Screenshot(QStringLiteral("notray-ringing-notice"));
    EXPECT_EQ(Xdotool({"getwindowfocus"}), sOther) << "the ring took the keyboard";
    const QColor notice = phone.Pixel({30, 400});
    EXPECT_TRUE(notice.red() < 60 && notice.green() < 60 && notice.blue() < 60) << "no notice showing";
    phone.Click(kAnswerCentre);
    EXPECT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << "the click at the answer key did not answer";
    phone.Click(kDialCentre);
    EXPECT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
}

// Another program's window that has the focus while the agent works in it:
// it records the keys that reach it.
class TOtherWindow final : public QWindow {
public:
    TOtherWindow()
    {
        setGeometry(700, 60, 240, 160);
        setTitle(QStringLiteral("Other program"));
        show();
    }
    // Gives it the keyboard, as a click into it would.
    bool Focus() const
    {
        Xdotool({"windowfocus", "--sync", Id()});
        return WaitUntil([&] { return HasFocus(); }, 3000);
    }
    [[nodiscard]] bool HasFocus() const { return Xdotool({"getwindowfocus"}) == Id(); }
    [[nodiscard]] QString Id() const { return QString::number(winId()); }
    std::vector<int> vKeys;

protected:
    // xdotool reaches a key on a shifted level with Shift; the modifier is
    // the other program's, the key is what counts.
    void keyPressEvent(QKeyEvent *pEvent) override
    {
        if (pEvent->key() != Qt::Key_Shift)
            vKeys.push_back(pEvent->key());
    }
};

TEST(E2EPhone, CallKeysFromAnotherWindow)
{
    QTemporaryDir sndDir;
    TBaresipPeer peer("1003", 5082, 4443, "auto",
                      {QStringLiteral("module_app sndfile.so"), QStringLiteral("snd_path %1").arg(sndDir.path())});
    ASSERT_TRUE(peer.Start());
    TPhoneOnScreen phone;
    ASSERT_TRUE(phone.WaitForWindow()) << "no phone window";
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen)) << "the dial key never came alive";
    TOtherWindow other;
    ASSERT_TRUE(WaitUntil([&] { return other.isExposed(); }, 5000));

    // No call: the play key belongs to the other program, the phone does nothing.
    ASSERT_TRUE(other.Focus());
    Xdotool({"key", "XF86AudioPlay"});
    EXPECT_TRUE(WaitUntil([&] { return !other.vKeys.empty(); }, 3000)) << "the key never reached the other window";
    EXPECT_EQ(other.vKeys, std::vector<int>{Qt::Key_MediaPlay});
    AllowTimeForStrayEvents(500);
    EXPECT_TRUE(IsGreen(phone.Pixel(kDialFace)));
    EXPECT_FALSE(std::any_of(peer.vEvents.begin(), peer.vEvents.end(), [](const QJsonObject &event) {
        return event.value("type").toString().startsWith(QLatin1String("CALL_"));
    })) << "the phone acted on the key";

    // A ringing call is answered with the play key while the other window
    // keeps the focus, and the key never reaches that window.
    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(phone.WaitForColour(kRejectFace, IsRed)) << "no ringing layout";
    ASSERT_TRUE(other.Focus());
    other.vKeys.clear();
    Xdotool({"key", "XF86AudioPlay"});
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsRed)) << "no hang-up key";
    EXPECT_TRUE(other.HasFocus()) << "the key took the focus";
    LetTheCallRun(1500);

    // The microphone key's rule: the key's picture turns to muted, and the
    // phone's 1 kHz stops reaching the peer.
    const QImage unmuted = QGuiApplication::primaryScreen()
                               ->grabWindow(0, phone.Origin().x() + 10, phone.Origin().y() + 58, 20, 20)
                               .toImage();
    Xdotool({"key", "XF86AudioMicMute"});
    EXPECT_TRUE(WaitUntil([&] {
        return QGuiApplication::primaryScreen()
                   ->grabWindow(0, phone.Origin().x() + 10, phone.Origin().y() + 58, 20, 20)
                   .toImage() != unmuted;
    }, 3000)) << "the microphone key did not turn to muted";
    LetTheCallRun(2000);
    EXPECT_TRUE(other.HasFocus());

    // Pause hangs up; afterwards the key is the other program's again.
    Xdotool({"key", "XF86AudioPause"});
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
    ASSERT_TRUE(phone.WaitForColour(kDialFace, IsGreen));
    EXPECT_TRUE(other.HasFocus()) << "the hang-up took the focus";
    EXPECT_TRUE(other.vKeys.empty()) << "a call key reached the other window during the call: "
                                     << (other.vKeys.empty() ? 0 : other.vKeys.front());
    const TWave received = Received(sndDir.path());
    ASSERT_GT(received.vSamples.size(), static_cast<size_t>(3 * received.nRate));
    const double dBefore = ToneLevel(Part(received, 0.2, 1.2), 1000);
    const double dAfter = ToneLevel(Part(received, -1.0, -0.1), 1000);
    EXPECT_GT(dBefore, 0.01);
    EXPECT_LT(dAfter, dBefore / 20) << "before the mute " << dBefore;
    ASSERT_TRUE(other.Focus());
    Xdotool({"key", "XF86AudioPlay"});
    EXPECT_TRUE(WaitUntil([&] { return !other.vKeys.empty(); }, 3000)) << "the key stayed with the phone";
    AllowTimeForStrayEvents(500);
    EXPECT_TRUE(IsGreen(phone.Pixel(kDialFace))) << "the phone acted on the key after the call";
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// What a screen reader finds in the phone, read and pressed through the
// desktop accessibility bus (scripts/e2e-phone starts a session bus for
// this run): every key a button with its name in the window's language and
// a press action, every switch's state turned by a press, the dial box's
// text named, and the configuration window (opened by a press) read the same.
namespace {

struct TReading {
    QStringList vMain;           // the main window's lines
    QStringList vToggled;        // toggled\tname\tbefore\tafter
    QStringList vConfiguration;  // the lines once the configuration window is open
};

// One line per control: role, name, description, states, actions.
QStringList Fields(const QString &sLine)
{
    return sLine.split(QLatin1Char('\t'));
}

QString MsgOf(TMessageId nId, std::int32_t nLanguage)
{
    const QString sText = MsgIn(nId, nLanguage);
    return sText.isEmpty() ? MsgIn(nId, 1) : sText;
}

void ReadThePhone(std::int32_t nLanguage, const char *pLanguage)
{
    TPhoneOnScreen phone({{"PANEL", "LANGUAGE", pLanguage}});
    ASSERT_TRUE(phone.WaitForWindow()) << "no phone window";
    const TMessageId vSwitches[] = {TXT_HINT_AUTO_ANSWER, TXT_HINT_DND, TXT_HINT_RECORD, TXT_HINT_MIC_MUTE,
                                    TXT_HINT_SPK_MUTE};
    const TMessageId vReaderNames[] = {TXT_ACC_AUTO_ANSWER, TXT_ACC_DND, TXT_ACC_RECORD, TXT_ACC_MIC_MUTE,
                                       TXT_ACC_SPK_MUTE};
    // A key is named by its hint where the language has one.
    auto keyName = [&](TMessageId nHint, TMessageId nOwn) {
        const QString sHint = MsgIn(nHint, nLanguage);
        return sHint.isEmpty() ? MsgIn(nOwn, nLanguage) : sHint;
    };
    QStringList vCommands = {QStringLiteral("wait=") + keyName(TXT_HINT_DND, TXT_ACC_DND)};  // registered
    for (std::size_t i = 0; i < std::size(vSwitches); ++i)
        vCommands << QStringLiteral("toggle=") + keyName(vSwitches[i], vReaderNames[i]);
    vCommands << QStringLiteral("press=") + keyName(TXT_CFG_TITLE, TXT_ACC_CONFIG)
              << QStringLiteral("wait=") + MsgOf(TXT_CFG_TAB_CODECS, nLanguage) << QStringLiteral("tree");
    QProcess reader;
    reader.start(QStringLiteral(QEL_SOURCE_DIR "/tests/e2e/read_accessible_tree.py"),
                 QStringList{QStringLiteral("QelPhone"), QStringLiteral("20")} + vCommands);
    ASSERT_TRUE(reader.waitForFinished(90000));
    if (reader.exitCode() == 3)
        GTEST_SKIP() << "no python3-pyatspi: nothing here reads the accessibility bus";
    const QString sOut = QString::fromUtf8(reader.readAllStandardOutput());
    ASSERT_EQ(reader.exitCode(), 0) << "the reader failed: " << reader.readAllStandardError().toStdString() << "\n"
                                    << sOut.toStdString();
    TReading reading;
    bool bConfiguration = false;
    for (const QString &sLine : sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (sLine == QLatin1String("--"))
            bConfiguration = true;
        else if (sLine.startsWith(QLatin1String("toggled\t")))
            reading.vToggled << sLine;
        else
            (bConfiguration ? reading.vConfiguration : reading.vMain) << sLine;
    }

    // Every key of the main window: a button that a reader presses.
    QStringList vKeys;
    for (int i = 0; i < 12; ++i) {
        const char cKey = "123456789*0#"[i];
        vKeys << (cKey == '*'   ? MsgIn(TXT_ACC_KEY_STAR, nLanguage)
                  : cKey == '#' ? MsgIn(TXT_ACC_KEY_POUND, nLanguage)
                                : MsgIn(TXT_ACC_KEYPAD_KEY, nLanguage).arg(QLatin1Char(cKey)));
    }
    for (TMessageId nId : {TXT_ACC_DIAL, TXT_ACC_CLEAR, TXT_ACC_MINIMIZE, TXT_ACC_CLOSE, TXT_ACC_MIC_UP,
                           TXT_ACC_MIC_DOWN, TXT_ACC_SPK_UP, TXT_ACC_SPK_DOWN})
        vKeys << MsgIn(nId, nLanguage);
    vKeys << keyName(TXT_CFG_TITLE, TXT_ACC_CONFIG) << keyName(TXT_HINT_HOLD, TXT_ACC_HOLD)
          << keyName(TXT_HINT_TRANSFER, TXT_ACC_TRANSFER) << keyName(TXT_HINT_PICKUP, TXT_ACC_PICKUP)
          << keyName(TXT_HINT_CONFERENCE, TXT_ACC_CONFERENCE) << keyName(TXT_HINT_VOICEMAIL, TXT_ACC_VOICEMAIL);
    for (std::size_t i = 0; i < std::size(vSwitches); ++i)
        vKeys << keyName(vSwitches[i], vReaderNames[i]);
    const QStringList vButtonRoles = {QStringLiteral("push button"), QStringLiteral("toggle button")};
    // Read once the phone is registered (its history lug is there then) and
    // the configuration window is open: the main window reads on below it.
    const QStringList &vLines = reading.vConfiguration;
    for (const QString &sKey : vKeys) {
        const bool bPressable = std::any_of(vLines.begin(), vLines.end(), [&](const QString &sLine) {
            const QStringList vFields = Fields(sLine);
            return vFields.size() >= 5 && vFields[1] == sKey && vButtonRoles.contains(vFields[0])
                   && vFields[4].contains(QLatin1String("Press"));
        });
        EXPECT_TRUE(bPressable) << "the reader finds no button " << sKey.toStdString() << " to press in\n"
                                << vLines.join('\n').toStdString();
    }
    // Nothing that acts is left an image (the history key beside the dial
    // key never acts: the lug, a window of its own, opens the history), and
    // no field lacks its own name.
    for (const QString &sLine : vLines) {
        const QStringList vFields = Fields(sLine);
        EXPECT_FALSE(vFields[0] == QLatin1String("image") && vKeys.contains(vFields.value(1))
                     && vFields.value(1) != MsgIn(TXT_HISTORY, nLanguage))
            << sLine.toStdString();
        if (vFields[0] == QLatin1String("text") || vFields[0] == QLatin1String("combo box"))
            EXPECT_FALSE(vFields.value(1).isEmpty()) << "an unnamed field: " << sLine.toStdString();
    }
    EXPECT_TRUE(reading.vMain.filter(QRegularExpression(QStringLiteral("^text\t%1\t")
                                                            .arg(QRegularExpression::escape(MsgIn(TXT_ACC_NUMBER, nLanguage)))))
                    .size() == 1)
        << "the dial box's text has no name of its own";
    // The switches, each pressed once through the reader: off before, on after.
    ASSERT_EQ(reading.vToggled.size(), static_cast<qsizetype>(std::size(vSwitches))) << sOut.toStdString();
    for (const QString &sLine : reading.vToggled)
        EXPECT_TRUE(sLine.endsWith(QLatin1String("\tunchecked\tchecked"))) << sLine.toStdString();
    // Hold, outside a call, reads off.
    const QString sHold = keyName(TXT_HINT_HOLD, TXT_ACC_HOLD);
    const QStringList vHold = reading.vMain.filter(QStringLiteral("\t%1\t").arg(sHold));
    ASSERT_EQ(vHold.size(), 1);
    EXPECT_FALSE(Fields(vHold[0]).value(3).contains(QLatin1String("checked"))) << vHold[0].toStdString();

    // The configuration window, opened by a press: its page buttons, fields,
    // lists, choices and buttons each with a name, the buttons with an action.
    ASSERT_FALSE(reading.vConfiguration.isEmpty());
    for (TMessageId nPage : {TXT_CFG_TAB_ACCOUNT, TXT_CFG_TAB_CODECS, TXT_CFG_TAB_DEVICES, TXT_CFG_TAB_ADVANCED,
                             TXT_CFG_TAB_NETWORK, TXT_CFG_TAB_GENERAL, TXT_CFG_TAB_ABOUT}) {
        const QStringList vPage = reading.vConfiguration.filter(QStringLiteral("\t%1\t").arg(MsgOf(nPage, nLanguage)));
        EXPECT_TRUE(std::any_of(vPage.begin(), vPage.end(), [&](const QString &sLine) {
            // A page button says which page is open: the reader takes it for a check box.
            return (vButtonRoles.contains(Fields(sLine)[0]) || Fields(sLine)[0] == QLatin1String("check box"))
                   && !Fields(sLine).value(4).isEmpty();
        })) << "no page button " << MsgOf(nPage, nLanguage).toStdString();
    }
    const QStringList vActing = {QStringLiteral("push button"), QStringLiteral("toggle button"),
                                 QStringLiteral("check box"), QStringLiteral("radio button")};
    const QStringList vFieldRoles = {QStringLiteral("text"), QStringLiteral("password text"),
                                     QStringLiteral("combo box"), QStringLiteral("list"), QStringLiteral("table")};
    int nRead = 0;
    for (const QString &sLine : reading.vConfiguration) {
        const QStringList vFields = Fields(sLine);
        if (vFields.size() < 5 || !vFields[3].contains(QLatin1String("showing")))
            continue;
        if (vActing.contains(vFields[0])) {
            ++nRead;
            EXPECT_FALSE(vFields[1].trimmed().isEmpty()) << "an unnamed button: " << sLine.toStdString();
            EXPECT_FALSE(vFields[1] == QLatin1String(">>") || vFields[1] == QLatin1String("<<")) << sLine.toStdString();
            EXPECT_FALSE(vFields[4].isEmpty()) << "a button without an action: " << sLine.toStdString();
        } else if (vFieldRoles.contains(vFields[0])) {
            ++nRead;
            EXPECT_FALSE(vFields[1].trimmed().isEmpty()) << "an unnamed field: " << sLine.toStdString();
        }
    }
    EXPECT_GT(nRead, 10) << reading.vConfiguration.join('\n').toStdString();
}

}  // namespace

TEST(E2EPhone, ScreenReaderReadsAndPressesThePhoneInSpanish)
{
    ReadThePhone(2, "ES");
}

TEST(E2EPhone, ScreenReaderReadsAndPressesThePhoneInEnglish)
{
    ReadThePhone(1, "US");
}
