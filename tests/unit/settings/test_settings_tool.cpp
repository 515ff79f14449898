/*
 * Checks both directions of the settings tool: WriteSettingsFile turns a plain ini text into an
 * encrypted settings file, and ReadSettingsFile turns such a file back into text. The tests write
 * a plain or provisioned file in a temporary directory, call the tool and look at the result or at
 * the error text. A written file is also loaded with LoadSettings into the global records, which
 * holds the tool to what the phone's own reader takes. Those records are shared by the whole
 * process, so they are reset before the load and again after the checks.
 */
#include "TPhoneFixture.h"
#include "untSettingsTool.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// This phrase must differ from SETTINGS_PASSPHRASE_DEFAULT, because the last test relies on a file
// written with the default failing to decrypt with this one.
const QString kPassphrase = QStringLiteral("site phrase 42");

class SettingsToolTest : public ::testing::Test {
protected:
    QString Path(const char *pName) const { return dir.path() + QLatin1Char('/') + QLatin1String(pName); }
    // Opening with WriteOnly truncates, so the same name can be written again for the next case.
    // The QFile closes at the return, so the bytes are flushed before the caller uses the path.
    QString WritePlain(const char *pName, const QByteArray &baText) const
    {
        QFile file(Path(pName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baText);
        return file.fileName();
    }
    // A file that cannot be opened reads the same as an empty one, so a test that needs the file
    // to exist has to check that on its own.
    static QByteArray Bytes(const QString &sFileName)
    {
        QFile file(sFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The phone's own start-up reader on the file.
    static void LoadAsThePhone(const QString &sFileName, const QString &sPassphrase)
    {
        // LoadSettings fills global records, so values left from an earlier load would otherwise
        // pass for values read from this file.
        ResetGlobalRecords();
        TSettingsCipher cipher;
        ASSERT_TRUE(cipher.CreateSettingsCipher(sPassphrase));
        TIniProfile profile(sFileName);
        TSettingsFile settings(profile, cipher);
        ASSERT_TRUE(LoadSettings(settings));
    }

    QTemporaryDir dir;
};

TEST_F(SettingsToolTest, WrittenFileIsWhatThePhoneReadsAndReadsBackTheSame)
{
    // Keys in any case, comments, quoted ends, '=' inside a value.
    const QString sPlain = WritePlain("agent.ini",
                                      "; account of agent 1001\n"
                                      "[sip]\n"
                                      "SIPName = 1001\n"
                                      "sipauthlogin=1001\n"
                                      "SIPAuthPassword=s3cr=t pw\n"
                                      "SIPDomain=pbx.example.org\n"
                                      "SIPProxy=pbx.example.org:5060\n"
                                      "SIPDisplayName=\"  Ana Souza \"\n"
                                      "RegisterToProxy=True\n"
                                      "\n"
                                      "[CODECS]\nCODEC_1=G711 A-LAW\nCODEC_2=\n"
                                      "[NETWORK]\nSIPPort=5070\nCallQOS=High\nTransport=TLS\n"
                                      "MediaEncryption=SRTP required\nCAFile=/etc/ssl/site-ca.pem\n"
                                      "STUNServer=stun.example.org\nICE=-1\nTURNServer=turn.example.org:3478\n"
                                      "TURNUser=agent\nTURNPassword=turn pw\n"
                                      "[DTMF]\nMODE=Force Outband (RFC2833)\n"
                                      "[INTEGRATOR]\nEnabled=-1\nTarget=http://crm.local/open?n=#&x=1\n"
                                      "[CALLHISTORY_3]\nCALLDIRECTION=2\nNUMBER=555\nSTARTTIME=45000.5\n"
                                      "[PANEL]\nLANGUAGE=US\n");
    const QString sTarget = Path("Config.vq");
    QString sError;
    ASSERT_TRUE(WriteSettingsFile(sPlain, sTarget, kPassphrase, sError)) << sError.toStdString();
    EXPECT_EQ(PosixMode(sTarget), 0600u);
    // 1001 stands in the input as the user name, as the login and in the comment line, so its
    // absence also shows that comments are not copied.
    EXPECT_FALSE(Bytes(sTarget).contains("1001"));  // every value encrypted

    LoadAsThePhone(sTarget, kPassphrase);
    EXPECT_EQ(MyConfigInfo.sUserName, QStringLiteral("1001"));
    EXPECT_EQ(MyConfigInfo.sAuthLogin, QStringLiteral("1001"));
    // The line splits at its first '=' only: the key is SIPAuthPassword and the value s3cr=t pw
    // keeps the second one.
    EXPECT_EQ(MyConfigInfo.sAuthPassword, QStringLiteral("s3cr=t pw"));
    EXPECT_EQ(MyConfigInfo.sSIPProxy1, QStringLiteral("pbx.example.org:5060"));
    // The quotes are taken off and the blanks inside them stay: two in front, one behind.
    EXPECT_EQ(MyConfigInfo.sDisplayName, QStringLiteral("  Ana Souza "));
    EXPECT_TRUE(MyConfigInfo.bRegisterToProxy);
    EXPECT_EQ(MyConfigInfo.MyCodecsInfo.Slot(1), CODEC_G711ALAW);
    EXPECT_EQ(MyConfigInfo.MyCodecsInfo.Slot(2), CODEC_NULL);
    EXPECT_EQ(MyConfigInfo.nSIPPort, 5070);
    EXPECT_EQ(MyConfigInfo.tCallQOS, QOS_HIGH);
    EXPECT_EQ(MyConfigInfo.tTransport, TRANSPORT_TLS);
    EXPECT_EQ(MyConfigInfo.tMediaEncryption, MEDIA_ENCRYPTION_SRTP_REQUIRED);
    EXPECT_EQ(MyConfigInfo.sCAFile, QStringLiteral("/etc/ssl/site-ca.pem"));
    EXPECT_EQ(MyConfigInfo.sSTUNServer, QStringLiteral("stun.example.org"));
    // Booleans come in two spellings here, True for RegisterToProxy and -1 for ICE and Enabled;
    // both must load as true.
    EXPECT_TRUE(MyConfigInfo.bICE);
    EXPECT_EQ(MyConfigInfo.sTURNServer, QStringLiteral("turn.example.org:3478"));
    EXPECT_EQ(MyConfigInfo.sTURNPassword, QStringLiteral("turn pw"));
    EXPECT_EQ(MyConfigInfo.tDTMF, DTMF_OUTBAND);
    EXPECT_EQ(MyConfigInfo.sLanguage, QStringLiteral("US"));
    EXPECT_TRUE(MyConfigFeaturesInfo.MyConfigIntegratorInfo.bEnabled);
    // The '#' does not start a comment inside a value, and the later '=' and '&' are plain text as
    // well.
    EXPECT_EQ(MyConfigFeaturesInfo.MyConfigIntegratorInfo.sTarget, QStringLiteral("http://crm.local/open?n=#&x=1"));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[3].tCallDirection, CALL_INCOMING);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[3].sNumber, QStringLiteral("555"));
    EXPECT_DOUBLE_EQ(MyVaxSIPInfo.tCallHistory[3].tCallStartTime, 45000.5);
    EXPECT_EQ(MyConfigInfo.nRTPPort, 10000);  // not given: the default
    ResetGlobalRecords();

    // Read back: the password only on request; the text written again gives
    // the same file byte for byte, under the phone's own names.
    QString sShown;
    ASSERT_TRUE(ReadSettingsFile(sTarget, kPassphrase, false, sShown, sError)) << sError.toStdString();
    EXPECT_FALSE(sShown.contains(QStringLiteral("s3cr=t")));
    EXPECT_TRUE(sShown.contains(QStringLiteral("; SIPAuthPassword is set; --show-password prints it")));
    EXPECT_FALSE(sShown.contains(QStringLiteral("turn pw")));
    EXPECT_TRUE(sShown.contains(QStringLiteral("; TURNPassword is set; --show-password prints it")));
    EXPECT_TRUE(sShown.contains(QStringLiteral("TURNUser=agent\n")));
    QString sFull;
    ASSERT_TRUE(ReadSettingsFile(sTarget, kPassphrase, true, sFull, sError)) << sError.toStdString();
    // The input had [sip], "SIPName = 1001" and sipauthlogin; the output has the phone's spelling
    // and no blanks around '='.
    EXPECT_TRUE(sFull.startsWith(QStringLiteral("[SIP]\nSIPName=1001\nSIPAuthLogin=1001\nSIPAuthPassword=s3cr=t pw\n")))
        << sFull.toStdString();
    // The quotes must be written back here: without them the blanks at both ends would be lost on
    // the next write.
    EXPECT_TRUE(sFull.contains(QStringLiteral("SIPDisplayName=\"  Ana Souza \"\n")));
    const QString sAgain = WritePlain("again.ini", sFull.toUtf8());
    ASSERT_TRUE(WriteSettingsFile(sAgain, Path("Again.vq"), kPassphrase, sError)) << sError.toStdString();
    // Equal bytes require that encryption gives the same output for the same phrase and text; a
    // random salt or nonce in each write would break this check.
    EXPECT_EQ(Bytes(Path("Again.vq")), Bytes(sTarget));
}

TEST_F(SettingsToolTest, WriteRefusesWhatThePhoneWouldNotTakeAndWritesNothing)
{
    // Every part must occur in the error text; a part such as ":3: " is the line number, counted
    // from 1 over all lines.
    struct TCase {
        const char *pName;
        QByteArray baPlain;
        QStringList vMessageParts;
    };
    const TCase vCases[] = {
        {"unknown section", "[SIP]\nSIPName=1\n[ACCOUNT]\nUser=1\n", {":3: ", "unknown section [ACCOUNT]"}},
        {"unknown key", "[SIP]\nSIPName=1\nSIPPasword=x\n", {":3: ", "unknown key SIPPasword in section [SIP]"}},
        {"key before any section", "SIPName=1\n[SIP]\n", {":1: ", "before any section"}},
        {"stray line", "[SIP]\nSIPName 1001\n", {":2: ", "neither a [section] nor a key=value line: SIPName 1001"}},
        {"key given twice", "[SIP]\nSIPName=1\n[sip]\nsipname=2\n", {":4: ", "[SIP] SIPName is given twice (first on line 2)"}},
        {"not an integer", "[NETWORK]\nSIPPort=50 60\n", {":2: ", "[NETWORK] SIPPort", "not a valid integer"}},
        {"not a Boolean", "[ADVANCED]\nEnableKeepAlive=yes\n", {":2: ", "not a valid boolean"}},
        {"unknown codec", "[CODECS]\nCODEC_1=G726\n", {":2: ", "\"G726\" is none of", "\"G711 A-LAW\""}},
        {"unknown DTMF mode", "[DTMF]\nMODE=RFC2833\n", {":2: ", "\"Force SIP Info\""}},
        {"unknown transport", "[NETWORK]\nSIPPort=5070\nTransport=WSS\n",
         {":3: ", "[NETWORK] Transport = \"WSS\" is none of \"UDP\", \"TCP\", \"TLS\""}},
        {"unknown voice encryption", "[NETWORK]\nMediaEncryption=ZRTP\n",
         {":2: ", "\"ZRTP\" is none of \"None\", \"SRTP\", \"SRTP required\""}},
    };
    for (const TCase &c : vCases) {
        SCOPED_TRACE(c.pName);
        const QString sTarget = Path("Config.vq");
        // The name is the same for every case, so a file left by one case would otherwise fail the
        // exists check of the next.
        QFile::remove(sTarget);
        QString sError;
        EXPECT_FALSE(WriteSettingsFile(WritePlain("bad.ini", c.baPlain), sTarget, kPassphrase, sError));
        for (const QString &sPart : c.vMessageParts)
            EXPECT_TRUE(sError.contains(sPart)) << sError.toStdString() << " lacks " << sPart.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sTarget));
    }

    // A file that is there stays as it was.
    const QString sTarget = WritePlain("Config.vq", "kept");
    QString sError;
    EXPECT_FALSE(WriteSettingsFile(WritePlain("bad.ini", "[X]\n"), sTarget, kPassphrase, sError));
    EXPECT_FALSE(WriteSettingsFile(Path("missing.ini"), sTarget, kPassphrase, sError));
    EXPECT_TRUE(sError.contains(QStringLiteral("cannot read"))) << sError.toStdString();
    EXPECT_EQ(Bytes(sTarget), QByteArray("kept"));
}

TEST_F(SettingsToolTest, ReadRefusesUnknownKeysAndAnotherPassphrase)
{
    const QString sFile = Path("Config.vq");
    TPhoneFixture::ProvisionFile(sFile, QStringLiteral("SIP"), QStringLiteral("SIPName"), QStringLiteral("1001"));
    QString sPlain, sError;
    // The fixture writes with the public default phrase.
    EXPECT_FALSE(ReadSettingsFile(sFile, kPassphrase, false, sPlain, sError));
    EXPECT_TRUE(sError.contains(QStringLiteral("[SIP] SIPName does not decrypt"))) << sError.toStdString();
    EXPECT_TRUE(sError.contains(QLatin1String(SETTINGS_PASSPHRASE_ENV)));
    EXPECT_TRUE(sPlain.isEmpty());
    ASSERT_TRUE(ReadSettingsFile(sFile, QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT), false, sPlain, sError));
    EXPECT_EQ(sPlain, QStringLiteral("[SIP]\nSIPName=1001\n"));

    TPhoneFixture::ProvisionFile(sFile, QStringLiteral("SIP"), QStringLiteral("Colour"), QStringLiteral("red"));
    EXPECT_FALSE(ReadSettingsFile(sFile, QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT), false, sPlain, sError));
    EXPECT_TRUE(sError.contains(QStringLiteral("unknown key Colour in section [SIP]"))) << sError.toStdString();
    // sPlain held the text of the successful read above, so this shows that a failing read clears
    // it.
    EXPECT_TRUE(sPlain.isEmpty());
}

}  // namespace
