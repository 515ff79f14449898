#include "TPhoneFixture.h"
#include "untHardwareId.h"
#include "untValidate.h"
#include "untWSThread.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ManagementReport, MessageIsBase64OfEachCharactersLowByte)
{
    const std::vector<std::pair<QString, QString>> vCases = {
        {QString(), QString()},
        {QStringLiteral("abc"), QStringLiteral("YWJj")},
        {QStringLiteral("a"), QStringLiteral("YQ==")},
        {QStringLiteral("ab"), QStringLiteral("YWI=")},
        {QStringLiteral("\u00e9"), QStringLiteral("6Q==")},      // 0xE9
        {QStringLiteral("\u0141"), QStringLiteral("QQ==")},      // 0x0141 -> 0x41
        {QStringLiteral(">>>"), QStringLiteral("Pj4+")},
    };
    for (const auto &[sMessage, sExpected] : vCases)
        EXPECT_EQ(EncodeWSMessage(sMessage), sExpected) << sMessage.toStdString();
}

TEST(ManagementReport, SqlMessagesLoseTabsAndRunsOfSpaces)
{
    const std::vector<std::pair<QString, QString>> vCases = {
        {QStringLiteral("select\t1"), QStringLiteral("select 1")},
        {QStringLiteral("a    b"), QStringLiteral("a b")},
        {QStringLiteral("a   b"), QStringLiteral("a b")},
        {QStringLiteral("a \t\t b\t"), QStringLiteral("a b ")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(), QString()},
    };
    for (const auto &[sMessage, sExpected] : vCases)
        EXPECT_EQ(CleanSQLMessage(sMessage), sExpected) << sMessage.toStdString();
}

QString RequestFor(const QString &sBase, TWSAction_OPT tAction, TWSErrorType_OPT tError, const QString &sMessage)
{
    TExecWSThread thread;
    PrepareWSReport(thread, sBase, tAction, tError, sMessage);
    return QString::fromLatin1(thread.RequestURL().toEncoded());
}

TEST(ManagementReport, QueryCarriesTheSevenParametersInOrder)
{
    TPhoneFixture fx;
    // Log-in report of a user without name and mail on a machine without a serial.
    EXPECT_EQ(RequestFor(QStringLiteral("http://mgmt.example:8080"), WS_ACTION_LOGIN, WS_ERROR_NONE, QString()),
              QStringLiteral("http://mgmt.example:8080/api/notify?product=qel_phone&customer=&hid_mb=&user="
                             "&action=WS_ACTION_LOGIN&error=WS_ERROR_NONE&message="));

    MyUserInfo.sUserInfoName = QStringLiteral("Ana Souza & Co");
    MyUserInfo.sUserInfoMail = QStringLiteral("ana+phone@example.com");
    MyMachineInfo.sMainBoard_SerialNumber = QStringLiteral("MB-42/7");
    // The SQL text is cleaned before encoding; "+", "/" and "=" of the
    // Base64 text and of the values are escaped, so they arrive as sent.
    EXPECT_EQ(RequestFor(QStringLiteral("https://mgmt.example/base/"), WS_ACTION_ERROR, WS_ERROR_SQL,
                         QStringLiteral(">>>\t  x")),
              QStringLiteral("https://mgmt.example/base/api/notify?product=qel_phone"
                             "&customer=ana%2Bphone%40example.com&hid_mb=MB-42%2F7&user=Ana%20Souza%20%26%20Co"
                             "&action=WS_ACTION_ERROR&error=WS_ERROR_SQL&message=Pj4%2BIHg%3D"));
    // Other error types send the message as it is.
    EXPECT_TRUE(RequestFor(QStringLiteral("http://m"), WS_ACTION_ERROR, WS_ERROR_SIP, QStringLiteral("a\t  b"))
                    .endsWith(QStringLiteral("error=WS_ERROR_SIP&message=YQkgIGI%3D")));
}

TEST(ManagementReport, OnlyHttpAndHttpsBaseAddressesAreUsed)
{
    TPhoneFixture fx;
    const std::vector<std::pair<const char *, bool>> vCases = {
        {"http://10.0.0.5", true},   {"https://mgmt.example/x", true}, {" http://m ", true},
        {"ftp://mgmt.example", false}, {"file:///etc/passwd", false}, {"mgmt.example", false},
        {"http://", false},          {"", false},
    };
    for (const auto &[pBase, bUsable] : vCases) {
        TExecWSThread thread;
        PrepareWSReport(thread, QString::fromLatin1(pBase), WS_ACTION_LOGIN, WS_ERROR_NONE, QString());
        EXPECT_EQ(thread.RequestURL().isValid(), bUsable) << pBase;
    }
}

TEST(ManagementReport, BaseAddressComesFromTheEnvironment)
{
    qputenv(MANAGEMENT_URL_VARIABLE, "  http://mgmt.example:81  ");
    EXPECT_EQ(ManagementServiceURL(), QStringLiteral("http://mgmt.example:81"));
    qunsetenv(MANAGEMENT_URL_VARIABLE);
    EXPECT_EQ(ManagementServiceURL(), QString());
}

TEST(ManagementReport, WithoutAnAddressNothingIsSentAndNothingShown)
{
    qunsetenv(MANAGEMENT_URL_VARIABLE);
    TPhoneFixture fx;
    TValidate controller(fx.Services());
    EXPECT_TRUE(controller.WSSendInformation(WS_ACTION_LOGIN, WS_ERROR_NONE, QString()));
    EXPECT_TRUE(fx.presenter.vBoxes.empty());
}

TEST(HardwareId, SerialNumberIsReadTrimmedOrEmpty)
{
    QTemporaryDir dir;
    const QString sSerial = dir.path() + QStringLiteral("/board_serial");
    const QString sEmpty = dir.path() + QStringLiteral("/empty");
    for (const auto &[sPath, baContent] : {std::pair{sSerial, QByteArray("  PF2ABCD \n")},
                                           std::pair{sEmpty, QByteArray()}}) {
        QFile file(sPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baContent);
    }
    struct TCase {
        QString sPath;
        QString sSerial;
        bool bFailed;
    };
    const std::vector<TCase> vCases = {
        {sSerial, QStringLiteral("PF2ABCD"), false},
        {sEmpty, QString(), false},
        {dir.path() + QStringLiteral("/absent"), QString(), false},  // no firmware table
        {dir.path(), QString(), false},                               // not a readable file
        {QStringLiteral("/proc/self/mem"), QString(), true},           // opens, then reading fails
    };
    const QString sNoMachineId = dir.path() + QStringLiteral("/no-machine-id");
    for (const TCase &c : vCases) {
        const THardwareId id(true, c.sPath, sNoMachineId);
        EXPECT_EQ(id.MainBoard_SerialNumber(), c.sSerial) << c.sPath.toStdString();
        EXPECT_EQ(id.Failed(), c.bFailed) << c.sPath.toStdString();
    }
}

// Where the board serial is not the user's to read, the machine id stands
// in: hashed for this application, the same at every start, never the id.
TEST(HardwareId, UnreadableSerialFallsBackToAnAppSpecificMachineIdentity)
{
    QTemporaryDir dir;
    const QString sSerial = dir.path() + QStringLiteral("/board_serial");
    const QString sMachineId = dir.path() + QStringLiteral("/machine-id");
    const QString sOtherMachineId = dir.path() + QStringLiteral("/other-machine-id");
    const QByteArray baId("4f0c3b7a9e2d41c8b6a5d3e2f1a09b8c");
    for (const auto &[sPath, baContent] : {std::pair{sSerial, QByteArray("PF2ABCD\n")},
                                           std::pair{sMachineId, baId + '\n'},
                                           std::pair{sOtherMachineId, QByteArray("0123456789abcdef0123456789abcdef\n")}}) {
        QFile file(sPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baContent);
    }
    const QString sAbsent = dir.path() + QStringLiteral("/absent");

    const QString sIdentity = THardwareId(true, sAbsent, sMachineId).MainBoard_SerialNumber();
    EXPECT_EQ(sIdentity.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(sIdentity).hasMatch());
    EXPECT_NE(sIdentity, QString::fromLatin1(baId));
    EXPECT_EQ(THardwareId(true, dir.path(), sMachineId).MainBoard_SerialNumber(), sIdentity);  // stable
    EXPECT_NE(THardwareId(true, sAbsent, sOtherMachineId).MainBoard_SerialNumber(), sIdentity);
    // A readable serial is still the identity; no serial and no id leave it empty.
    EXPECT_EQ(THardwareId(true, sSerial, sMachineId).MainBoard_SerialNumber(), QStringLiteral("PF2ABCD"));
    EXPECT_TRUE(THardwareId(true, sAbsent, sAbsent).MainBoard_SerialNumber().isEmpty());
}

TEST(HardwareId, StartupTakesTheSerialOrFailsWithMessage0014)
{
    {
        TPhoneFixture fx;
        QFile file(fx.dir.path() + QStringLiteral("/board_serial"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SN-1\n");
        file.close();
        TValidateServices services = fx.Services();
        services.sBoardSerialFile = file.fileName();
        TValidate controller(services);
        controller.Create();
        EXPECT_FALSE(controller.IsTerminationRequested());
        EXPECT_EQ(MyMachineInfo.sMainBoard_SerialNumber, QStringLiteral("SN-1"));
    }
    {
        TPhoneFixture fx;
        TValidateServices services = fx.Services();
        services.sBoardSerialFile = QStringLiteral("/proc/self/mem");
        TValidate controller(services);
        controller.Create();
        EXPECT_TRUE(controller.IsTerminationRequested());
        EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(TXT_ERRORS_FOUND) + Msg(MSG_0014) + QStringLiteral("\r\n")});
        EXPECT_FALSE(QFileInfo::exists(fx.sAppDataFolder));  // the settings are not touched
    }
}

}  // namespace
