/*
 * Runs the phone controller's start-up and its saving of settings against real files. A test first
 * prepares files, device counts or answers on TPhoneFixture, then builds a TValidate from its
 * services, calls Create(), and only then checks what was shown or saves. Results come from the
 * controller's return values, the fixture's recorded boxes and the global records MyConfigInfo,
 * MyAppInfo and MyVaxSIPInfo. Those globals belong to the whole process, so a check has to come
 * before another controller is created. Table tests that start a controller make a new fixture for
 * each row to keep files and recorded boxes apart.
 */
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "untValidate.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Used as user and group number alike; setpriv takes numbers, so no account of that name is
// needed.
constexpr uid_t kUnprivilegedId = 65534;  // nobody / nogroup

// Runs this test program again, as an unprivileged user, for one test;
// its exit status, or -1 when it could not be started that way.
int RunSelfUnprivileged(const std::string &sFilter)
{
    // readlink() adds no terminator, so the buffer starts zeroed and its last byte is not offered.
    char vExe[4096] = {};
    const ssize_t nLength = ::readlink("/proc/self/exe", vExe, sizeof vExe - 1);
    if (nLength <= 0)
        return -1;
    // The strings are built before the fork, so the child has nothing to do but hand pointers to
    // exec.
    const std::string sId = std::to_string(kUnprivilegedId);
    const std::string sUid = "--reuid=" + sId, sGid = "--regid=" + sId;
    const std::string sGtestFilter = "--gtest_filter=" + sFilter;
    const pid_t nChild = ::fork();
    // execlp() returns only on failure. _exit() then ends the child without running exit handlers
    // or flushing the output buffers inherited from the parent, which would print pending output
    // twice; 127 tells the parent that nothing was started.
    if (nChild == 0) {
        ::execlp("setpriv", "setpriv", sUid.c_str(), sGid.c_str(), "--clear-groups", "--", vExe,
                 sGtestFilter.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int nStatus = 0;
    // A failed fork is tested first, because waitpid() with -1 would wait for any child.
    if (nChild < 0 || ::waitpid(nChild, &nStatus, 0) != nChild || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus) == 127 ? -1 : WEXITSTATUS(nStatus);
}

// An unreadable file gives a marker instead of empty bytes, so it differs from an empty file,
// while a file that is missing before and after compares equal.
QByteArray FileBytes(const QString &sFileName)
{
    QFile file(sFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class StartupTest : public ::testing::Test {
protected:
    // Whatever start-up reads has to be prepared before this call, as Create() loads the settings
    // and shows its boxes. The controller goes to the caller, who lets go of it before the fixture
    // that provides its services.
    std::unique_ptr<TValidate> Construct()
    {
        auto pController = std::make_unique<TValidate>(fx.Services());
        pController->Create();
        return pController;
    }
    TPhoneFixture fx;
};

TEST_F(StartupTest, FirstRunWarnsOfTheMissingFileAndStartsWithDefaults)
{
    auto pController = Construct();
    EXPECT_FALSE(pController->IsTerminationRequested());
    // A missing settings file is shown as an error but does not end the program.
    EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_0001)});
    EXPECT_EQ(fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
    EXPECT_EQ(MyConfigInfo.nSIPPort, 5060);
    // The folder exists, private; the file is created by the first save.
    const QString sLib = fx.sAppDataFolder + QStringLiteral("Lib");
    EXPECT_TRUE(QFileInfo(sLib).isDir());
    EXPECT_EQ(PosixMode(sLib), 0700u);
    EXPECT_EQ(PosixMode(fx.sAppDataFolder), 0700u);
    EXPECT_FALSE(QFileInfo::exists(fx.SettingsFile()));
    EXPECT_TRUE(pController->SaveGeneralIniCloseApp());
    EXPECT_EQ(PosixMode(fx.SettingsFile()), 0600u);
}

TEST_F(StartupTest, ExistingFoldersKeepTheirModeAndCreatedOnesArePrivate)
{
    // An administrator prepared the phone's folder; the phone adds Lib/.
    ASSERT_TRUE(QDir().mkpath(fx.sAppDataFolder));
    // The folder name ends in a slash; without cleanPath(), path() would return the folder itself
    // instead of its parent.
    const QString sVelmora = QFileInfo(QDir::cleanPath(fx.sAppDataFolder)).path();
    // 0750 here and 0740 below both differ from the phone's own 0700, so a mode that was reset
    // would show.
    ASSERT_TRUE(QFile::setPermissions(sVelmora, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::ExeGroup));
    ASSERT_TRUE(QFile::setPermissions(fx.sAppDataFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                             | QFileDevice::WriteOwner
                                                             | QFileDevice::ReadGroup));
    auto pController = Construct();
    EXPECT_FALSE(pController->IsTerminationRequested());
    EXPECT_EQ(PosixMode(sVelmora), 0750u);
    EXPECT_EQ(PosixMode(fx.sAppDataFolder), 0740u);
    EXPECT_EQ(PosixMode(fx.sAppDataFolder + QStringLiteral("Lib")), 0700u);
}

TEST_F(StartupTest, AllStartupErrorsAreShownTogetherInOneBox)
{
    // With a settings file in place 0001 does not appear, which leaves the two device errors as
    // the only box.
    fx.Provision("PANEL", "LANGUAGE", "US");
    fx.audio.nOutputs = 0;
    fx.audio.nInputs = 0;
    auto pController = Construct();
    EXPECT_TRUE(pController->IsTerminationRequested());
    EXPECT_TRUE(MyAppInfo.bForceAppTerminate);
    ASSERT_EQ(fx.presenter.vBoxes.size(), 1u);
    EXPECT_EQ(fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
    // Taken in the language of the file: US placeholders.
    EXPECT_EQ(fx.presenter.vBoxes[0].sText, QStringLiteral("...0003 - ....\r\n0004 - ....\r\n"));
}

// The phone counts its sound devices only once the SIP engine is loaded,
// after the window is up. A start-up that fails anyway counts at once, so
// its one message lists the same texts in the same order.
TEST(StartupDeviceCountTest, CountLeftForLaterKeepsTheMessageAndItsOrder)
{
    struct TCase {
        int nOutputs, nInputs;
        bool bBadSkin;
        bool bCountedAtOnce, bStarts;
        QStringList vListed;  // the collected message's texts
    };
    // Only the last row fails inside Create(), because of its skin, so only there are the devices
    // counted at once. Its list still has 0003 and 0004 ahead of 0008, although the skin error is
    // what triggers the count.
    const TCase vCases[] = {
        {1, 1, false, false, true, {}},
        {0, 1, false, false, false, {Msg(MSG_0003)}},
        {1, 0, false, false, false, {Msg(MSG_0004)}},
        {0, 0, true, true, false, {Msg(MSG_0003), Msg(MSG_0004), Msg(MSG_0008)}},
    };
    for (const TCase &c : vCases) {
        SCOPED_TRACE(c.vListed.join(QLatin1Char('|')).toStdString());
        TPhoneFixture fx;
        fx.audio.nOutputs = c.nOutputs;
        fx.audio.nInputs = c.nInputs;
        if (c.bBadSkin) {
            ASSERT_TRUE(QFile::remove(fx.sAppFilePath + QStringLiteral("Lib/SkinQel.asz")));
        }
        TValidateServices services = fx.Services();
        services.bCountAudioDevicesLater = true;
        TValidate controller(services);
        controller.Create();
        EXPECT_EQ(fx.audio.nCounts > 0, c.bCountedAtOnce);
        // CompleteStartupChecks() is reached only when Create() has not already given up; in the
        // skin row the left side decides.
        const bool bStarted = !controller.IsTerminationRequested() && controller.CompleteStartupChecks();
        EXPECT_EQ(bStarted, c.bStarts);
        // Two counts in each row: whichever step does the counting, it is not done again.
        EXPECT_EQ(fx.audio.nCounts, 2);
        EXPECT_EQ(MyAppInfo.bForceAppTerminate, !c.bStarts);
        QString sCollected;
        // The heading comes first, then each text with a line break of its own; join() sets those
        // between the texts and the last one is added.
        if (!c.vListed.isEmpty())
            sCollected = Msg(TXT_ERRORS_FOUND) + c.vListed.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        const QStringList vShown = fx.presenter.Texts();
        EXPECT_EQ(vShown.size(), c.vListed.isEmpty() ? 1 : 2);  // 0001 (no file yet) first
        EXPECT_EQ(vShown.size() > 1 ? vShown.last() : QString(), sCollected);
    }
}

TEST_F(StartupTest, WrongSkinFileFailsStartup)
{
    QFile skin(fx.sAppFilePath + QStringLiteral("Lib/SkinQel.asz"));
    // Appending leaves the file present and its beginning intact; start-up still has to refuse it.
    ASSERT_TRUE(skin.open(QIODevice::Append));
    skin.write("tampered");
    skin.close();
    auto pController = Construct();
    EXPECT_TRUE(pController->IsTerminationRequested());
    ASSERT_EQ(fx.presenter.vBoxes.size(), 2u);  // 0001 at once, then the collected box
    EXPECT_EQ(fx.presenter.vBoxes[1].sText, Msg(TXT_ERRORS_FOUND) + Msg(MSG_0008) + "\r\n");

    // A missing skin file is the same error.
    ASSERT_TRUE(QFile::remove(skin.fileName()));
    fx.presenter.vBoxes.clear();
    auto pSecond = Construct();
    EXPECT_TRUE(pSecond->IsTerminationRequested());
    // There is still no settings file, so 0001 is shown again first and the skin error is in the
    // last box.
    EXPECT_TRUE(fx.presenter.Texts().last().contains(QStringLiteral("0008 - ")));
}

TEST_F(StartupTest, ValueThatIsNoNumberFailsWithTheErrorText)
{
    fx.Provision("APP", "MIC_VOL", "loud");
    auto pController = Construct();
    EXPECT_TRUE(pController->IsTerminationRequested());
    EXPECT_FALSE(MyAppInfo.bForceAppTerminate);  // this path is not the forced one
    ASSERT_EQ(fx.presenter.vBoxes.size(), 1u);
    EXPECT_EQ(fx.presenter.vBoxes[0].sText,
              QStringLiteral("0006 - Erro: 'loud' is not a valid integer value"
                             " durante a inicialização do processo de Validate."));
}

// Places of the settings file that only an ordinary user meets (root reads
// and writes past every mode). Run as root, the test runs itself again as
// an unprivileged user.
TEST(SettingsFileStateTest, UnreadableOrUnwritablePlacesLoseNothing)
{
    if (::geteuid() == 0) {
        // The child has another user id, skips this branch and runs the table, so this does not
        // repeat itself. A negative result means it could not be started and skips the test; a
        // gtest program returns non-zero when a test failed.
        const int nResult = RunSelfUnprivileged("SettingsFileStateTest.*");
        if (nResult < 0)
            GTEST_SKIP() << "cannot run as an unprivileged user (setpriv to uid "
                         << kUnprivilegedId << " failed); the file states need one";
        EXPECT_EQ(nResult, 0) << "the file-state table failed as uid " << kUnprivilegedId;
        return;
    }
    struct TCase {
        const char *pName;
        std::function<void(TPhoneFixture &)> fnPrepare;
        QStringList vBoxes;
        bool bSaves;  // false: every save fails, is reported, and the file stays as it was
    };
    const QString sLib = QStringLiteral("Lib");
    // A write-only file cannot be loaded but could be overwritten, so a save would replace
    // settings nobody read; it has to be refused. In the read-only folder the file itself can be
    // written but nothing can be created beside it, so a save that depends on a new file and a
    // rename would fail where this one must succeed.
    const TCase vCases[] = {
        {"unreadable file",  // write-only: replacing it would succeed
         [](TPhoneFixture &fx) { QFile::setPermissions(fx.SettingsFile(), QFileDevice::WriteOwner); },
         {Msg(MSG_0005)}, false},
        {"folder in place of the file",
         [](TPhoneFixture &fx) {
             // mkpath() cannot make a folder where a file stands, so the file goes first.
             QFile::remove(fx.SettingsFile());
             QDir().mkpath(fx.SettingsFile() + QStringLiteral("/kept"));
         },
         {Msg(MSG_0005)}, false},
        {"writable file in a read-only folder",
         [sLib](TPhoneFixture &fx) {
             QFile::setPermissions(fx.sAppDataFolder + sLib, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         {}, true},
    };
    for (const TCase &c : vCases) {
        SCOPED_TRACE(c.pName);
        TPhoneFixture fx;
        fx.Provision("SIP", "SIPName", "1001");
        fx.Provision("APP", "MIC_VOL", "3");
        // Read before fnPrepare, while the mode still allows it.
        const QByteArray baBefore = FileBytes(fx.SettingsFile());
        c.fnPrepare(fx);

        TValidate controller(fx.Services());
        TRecordingPrincipalView view(&controller);
        controller.AttachView(&view);
        controller.Create();
        EXPECT_FALSE(controller.IsTerminationRequested());
        EXPECT_EQ(fx.presenter.Texts(), c.vBoxes);
        // The file was given 1001 in each row, so an empty name shows that a failed load left the
        // default.
        EXPECT_EQ(MyConfigInfo.sUserName, c.bSaves ? QStringLiteral("1001") : QString());

        // The file holds 3, so a 9 found later can only come from a save.
        MyVaxSIPInfo.nMicVol = 9;
        EXPECT_EQ(controller.SaveGeneralIniCloseApp(), c.bSaves);
        EXPECT_EQ(controller.SaveSettings(), c.bSaves);
        EXPECT_EQ(view.vBalloons.size(), c.bSaves ? 0u : 2u);
        if (!view.vBalloons.empty()) {
            EXPECT_EQ(view.vBalloons[0].tType, MSG_TRAYERROR);
            EXPECT_TRUE(view.vBalloons[0].sText.contains(Msg(MSG_1009)));
        }
        // The view is declared after the controller and so destroyed first; the controller must
        // not keep a pointer to it.
        controller.AttachView(nullptr);

        // Modes back to the owner's, to look and to clean up.
        QFile::setPermissions(fx.sAppDataFolder + sLib, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ExeOwner);
        if (c.bSaves) {
            EXPECT_EQ(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("9"));
            // A save of the volume must keep the values that did not change.
            EXPECT_EQ(fx.ReadPlain("SIP", "SIPName"), QStringLiteral("1001"));
        } else if (QFileInfo(fx.SettingsFile()).isDir()) {
            EXPECT_TRUE(QFileInfo::exists(fx.SettingsFile() + QStringLiteral("/kept")));
        } else {
            QFile::setPermissions(fx.SettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(FileBytes(fx.SettingsFile()), baBefore);
        }
    }
}

// A user without a settings file starts from the administrator's, copied
// to the user's place; the administrator's file is never written.
TEST(SystemSettingsTest, UserWithoutAFileStartsFromTheSystemOne)
{
    struct TCase {
        const char *pName;
        std::function<void(TPhoneFixture &)> fnPrepare;
        QStringList vBoxes;
        QString sUserName;  // as loaded
        bool bUserFileAfterStart;
        bool bSaves;
    };
    // A folder made at this path is present but cannot be read as a file, which holds for root as
    // well.
    const QString sFirstFolderFile = QStringLiteral("/xdg-none/Velmora/QelPhone/Lib/Config.vq");
    const TCase vCases[] = {
        {"present", [](TPhoneFixture &) {}, {}, QStringLiteral("1001"), true, true},
        {"absent", [](TPhoneFixture &fx) { QFile::remove(fx.SystemSettingsFile()); },
         {Msg(MSG_0001)}, QString(), false, true},
        // The first folder that holds one counts, readable or not; a file of
        // the user's made now would hide the administrator's for good.
        {"unreadable",
         [sFirstFolderFile](TPhoneFixture &fx) { QDir().mkpath(fx.dir.path() + sFirstFolderFile); },
         {Msg(MSG_0005)}, QString(), false, false},
        {"user file already there",
         [](TPhoneFixture &fx) { fx.Provision("SIP", "SIPName", "2002"); },
         {}, QStringLiteral("2002"), true, true},
    };
    for (const TCase &c : vCases) {
        SCOPED_TRACE(c.pName);
        TPhoneFixture fx;
        TPhoneFixture::ProvisionFile(fx.SystemSettingsFile(), "SIP", "SIPName", "1001");
        TPhoneFixture::ProvisionFile(fx.SystemSettingsFile(), "SIP", "SIPDomain", "pbx.test");
        ASSERT_TRUE(QFile::setPermissions(fx.SystemSettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                       | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        c.fnPrepare(fx);
        // Taken after fnPrepare, so a system file that the row removed is compared as missing both
        // times.
        const QByteArray baSystem = FileBytes(fx.SystemSettingsFile());
        const QByteArray baUserBefore = FileBytes(fx.SettingsFile());

        TValidate controller(fx.Services());
        TRecordingPrincipalView view(&controller);
        controller.AttachView(&view);
        controller.Create();
        EXPECT_FALSE(controller.IsTerminationRequested());
        EXPECT_EQ(fx.presenter.Texts(), c.vBoxes);
        EXPECT_EQ(MyConfigInfo.sUserName, c.sUserName);
        EXPECT_EQ(QFileInfo::exists(fx.SettingsFile()), c.bUserFileAfterStart);
        // The rows without a box are those with a user file after start; the loaded name tells a
        // copy (1001) from the user's own file (2002).
        if (c.vBoxes.isEmpty()) {
            // Copied byte for byte, private; or the user's own file untouched.
            EXPECT_EQ(FileBytes(fx.SettingsFile()), c.sUserName == QLatin1String("1001") ? baSystem : baUserBefore);
            // The copy does not take over the 0644 of its source.
            EXPECT_EQ(PosixMode(fx.SettingsFile()), 0600u);
        }

        MyVaxSIPInfo.nMicVol = 9;
        MyConfigInfo.sDisplayName = QStringLiteral("Agent");
        EXPECT_EQ(controller.SaveGeneralIniCloseApp(), c.bSaves);
        EXPECT_EQ(controller.SaveSettings(), c.bSaves);
        controller.AttachView(nullptr);
        EXPECT_EQ(view.vBalloons.size(), c.bSaves ? 0u : 2u);
        EXPECT_EQ(FileBytes(fx.SystemSettingsFile()), baSystem);
        if (QFileInfo::exists(fx.SystemSettingsFile())) {
            EXPECT_EQ(PosixMode(fx.SystemSettingsFile()), 0644u);
        }
        if (c.bSaves) {
            EXPECT_EQ(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("9"));
            EXPECT_EQ(fx.ReadPlain("SIP", "SIPDisplayName"), QStringLiteral("Agent"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(fx.SettingsFile()));
        }
    }
}

TEST(SystemSettingsTest, MachineConfigurationFolders)
{
    struct TCase {
        const char *pValue;  // nullptr: unset
        QStringList vFolders;
    };
    // Relative and empty entries are dropped and the rest keep their order; when nothing is left,
    // /etc/xdg is used, as for an unset variable.
    const TCase vCases[] = {
        {nullptr, {QStringLiteral("/etc/xdg")}},
        {"", {QStringLiteral("/etc/xdg")}},
        {"relative:also/relative", {QStringLiteral("/etc/xdg")}},
        {"/site/xdg/:relative::/etc/xdg", {QStringLiteral("/site/xdg"), QStringLiteral("/etc/xdg")}},
    };
    const QByteArray baSaved = qgetenv("XDG_CONFIG_DIRS");
    // qgetenv() returns an empty array for unset and for empty alike, so being set is recorded
    // separately and the variable can be restored exactly.
    const bool bWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    for (const TCase &c : vCases) {
        if (c.pValue == nullptr)
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", c.pValue);
        EXPECT_EQ(SystemConfigFolders(), c.vFolders) << (c.pValue ? c.pValue : "(unset)");
    }
    if (bWasSet)
        qputenv("XDG_CONFIG_DIRS", baSaved);
    else
        qunsetenv("XDG_CONFIG_DIRS");
}

TEST_F(StartupTest, StartupErrorListHoldsAtMostItsSlots)
{
    // Without Create() the list starts empty: 100 entries fit, the next one is refused and the
    // position stays at 100.
    TValidate controller(fx.Services());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(controller.AddStartupError(QString::number(i)));
    EXPECT_FALSE(controller.AddStartupError(QStringLiteral("one too many")));
    EXPECT_EQ(controller.StartupErrorList().nMsgPos, 100);
}

TEST_F(StartupTest, ProxyChoice)
{
    struct TCase {
        const char *sProxy2;
        const char *sAlias1;
        const char *sAlias2;
        int nAnswer;
        int nExpectedCalls;
        const char *sExpectedProxy;
        bool bUsingMain;
        QStringList vExpectedItems;
    };
    // Blanks count as no alternative proxy, and then nothing is asked. Otherwise answer 1 takes
    // the alternative, while 0 and -1 both stay with the main one. A blank alias is replaced by
    // its proxy's address, as in the last row, where main.pbx is listed beside Home.
    const TCase vCases[] = {
        {"", "", "", 1, 0, "main.pbx", true, {}},
        {"   ", "", "", 1, 0, "main.pbx", true, {}},
        {"alt.pbx", "", "", 1, 1, "alt.pbx", false, {"main.pbx", "alt.pbx"}},
        {"alt.pbx", "Office", "Home", 0, 1, "main.pbx", true, {"Office", "Home"}},
        {"alt.pbx", "  ", "Home", -1, 1, "main.pbx", true, {"main.pbx", "Home"}},
    };
    for (const TCase &c : vCases) {
        TPhoneFixture local;
        local.Provision("SIP", "SIPProxy", "main.pbx");
        // -1 counts as switched on here, just as True does in the test that saves the alternative
        // proxy.
        local.Provision("SIP", "AlternativeProxy", "-1");
        if (*c.sProxy2)
            local.Provision("SIP", "SIPProxy2", c.sProxy2);
        if (*c.sAlias1)
            local.Provision("SIP", "SIPProxyAlias", c.sAlias1);
        if (*c.sAlias2)
            local.Provision("SIP", "SIPProxyAlias2", c.sAlias2);
        local.chooser.nAnswer = c.nAnswer;
        TValidate controller(local.Services());
        controller.Create();
        EXPECT_EQ(local.chooser.nCalls, c.nExpectedCalls) << c.sProxy2;
        EXPECT_EQ(MyConfigInfo.sSIPProxyDefault, QLatin1String(c.sExpectedProxy)) << c.sProxy2;
        EXPECT_EQ(MyAppInfo.bUsingMainProxy, c.bUsingMain) << c.sProxy2;
        if (c.nExpectedCalls > 0) {
            EXPECT_EQ(local.chooser.vItems, c.vExpectedItems);
            EXPECT_EQ(local.chooser.sLastCaption, QStringLiteral("Qel Phone"));
            EXPECT_EQ(local.chooser.sLastPrompt, QStringLiteral("ONDE ESTOU ?"));
        }
    }
}

TEST_F(StartupTest, IncompleteAccountAsksForTheConfiguration)
{
    struct TCase {
        const char *sDomain;
        const char *sPassword;
        bool bComplete;
    };
    // A password of blanks counts as missing, and so does an empty domain; either one brings up
    // the configuration once.
    for (const TCase &c : {TCase{"pbx.local", "pw", true}, TCase{"pbx.local", "   ", false},
                           TCase{"", "pw", false}}) {
        TPhoneFixture local;
        local.Provision("SIP", "SIPDomain", c.sDomain);
        local.Provision("SIP", "SIPProxy", "pbx.local");
        local.Provision("SIP", "SIPAuthLogin", "1001");
        local.Provision("SIP", "SIPAuthPassword", c.sPassword);
        TValidate controller(local.Services());
        controller.Create();
        // Drops what start-up itself showed, so that only boxes from VerifySIPConf() are compared.
        local.presenter.vBoxes.clear();
        EXPECT_TRUE(controller.VerifySIPConf(true));
        EXPECT_EQ(local.configuration.nShown, c.bComplete ? 0 : 1) << c.sPassword;
        EXPECT_EQ(local.presenter.Texts(),
                  c.bComplete ? QStringList() : QStringList{Msg(MSG_0007)});
        if (!c.bComplete) {
            EXPECT_EQ(local.presenter.vBoxes[0].nKind, MB_KIND_INFO);
        }
    }
}

TEST_F(StartupTest, ConfigurationResultDecidesWhatIsSaved)
{
    struct TCase {
        int nResult;
        bool bSaved;
    };
    // 99 is none of the named results and must save nothing, like a cancel.
    for (const TCase &c : {TCase{CONFIG_RESULT_CANCEL, false}, TCase{CONFIG_RESULT_OK, true},
                           TCase{CONFIG_RESULT_DEVICES_ONLY, true}, TCase{CONFIG_RESULT_SAVED, true},
                           TCase{99, false}}) {
        TPhoneFixture local;
        local.Provision("PANEL", "LANGUAGE", "ES");
        TValidate controller(local.Services());
        controller.Create();
        // Changed only in memory, as the file has no SIPName yet; finding the new name in the file
        // afterwards shows that a save took place.
        MyConfigInfo.sUserName = QStringLiteral("edited");
        local.configuration.nResult = c.nResult;
        EXPECT_TRUE(controller.VerifySIPConf(false));
        EXPECT_EQ(local.ReadPlain("SIP", "SIPName"),
                  c.bSaved ? QStringLiteral("edited") : QStringLiteral("<absent>"))
            << c.nResult;
        // A save must not put another language in place of the stored one.
        EXPECT_EQ(local.ReadPlain("PANEL", "LANGUAGE"), QStringLiteral("ES"));
    }
}

TEST_F(StartupTest, SavingAfterChoosingTheAlternativeProxyKeepsIt)
{
    fx.Provision("SIP", "SIPProxy", "main.pbx");
    fx.Provision("SIP", "SIPProxy2", "alt.pbx");
    fx.Provision("SIP", "AlternativeProxy", "True");
    // Picks the alternative at start-up, so the later edit changes the proxy in use.
    fx.chooser.nAnswer = 1;
    TValidate controller(fx.Services());
    controller.Create();
    MyConfigInfo.sSIPProxy2 = QStringLiteral("edited-alt.pbx");
    fx.configuration.nResult = CONFIG_RESULT_SAVED;
    EXPECT_TRUE(controller.VerifySIPConf(false));
    // Saving takes the edited address over as the proxy in use, instead of keeping alt.pbx or
    // falling back to main.pbx.
    EXPECT_EQ(MyConfigInfo.sSIPProxyDefault, QStringLiteral("edited-alt.pbx"));
}

}  // namespace
