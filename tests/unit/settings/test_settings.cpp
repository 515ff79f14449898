/*
 * These tests check how the phone's global records (MyConfigInfo, MyVaxSIPInfo,
 * MyWindowComponentInfo and others) travel to and from the settings file. TSettingsFile joins a
 * profile with a cipher; LoadSettings fills the globals through it, while SaveSettings and
 * SaveGeneralIniCloseApp write separate groups of keys from them. A test provisions a file or
 * fills the globals, runs a load or save, then checks the other side. Because the records are
 * global, a round trip has to reset them between save and load, or old memory would pass for
 * loaded data. Two small profiles stand in for the real one to record keys or fail a chosen write.
 */
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "untConfig.h"
#include "untValidate.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Decorates a real profile: the Nth write fails as a full disk would.
class TFailingProfile final : public IProfile {
public:
    // The inner profile is held by reference and must outlive this object.
    TFailingProfile(IProfile &inner, int nFailAt) : m_Inner(inner), m_nFailAt(nFailAt) {}
    QString ReadString(const QString &s, const QString &k, const QString &d) override
    {
        return m_Inner.ReadString(s, k, d);
    }
    void WriteString(const QString &s, const QString &k, const QString &v) override
    {
        // The count starts at 1 for the first write and the throw comes before forwarding, so the
        // failing key does not reach the inner profile. The test is for equality: with nFailAt 4,
        // writes 1 to 3 and 5 onwards go through. A caller that carried on after the error would
        // therefore leave later keys in the file, which a test can detect.
        if (++m_nWrites == m_nFailAt)
            throw TProfileError("disk full");
        m_Inner.WriteString(s, k, v);
    }
    void EraseSection(const QString &s) override { m_Inner.EraseSection(s); }
    void BeginBatch() override { m_Inner.BeginBatch(); }
    void EndBatch() override { m_Inner.EndBatch(); }

private:
    IProfile &m_Inner;
    int m_nFailAt;
    int m_nWrites = 0;
};

// Records the keys written, in order, and keeps nothing.
class TKeyRecorder final : public IProfile {
public:
    // Answering with the default makes each key look absent to a caller that reads.
    QString ReadString(const QString &, const QString &, const QString &d) override { return d; }
    void WriteString(const QString &s, const QString &k, const QString &) override
    {
        vKeys << s + QLatin1Char('/') + k;
    }
    void EraseSection(const QString &s) override { vErased << s; }
    void BeginBatch() override {}
    void EndBatch() override {}
    QStringList vKeys;
    QStringList vErased;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cipher must be set up before a test hands it to TSettingsFile. A fatal failure in
        // SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(cipher.CreateSettingsCipher(QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)));
    }
    QByteArray FileContent() const
    {
        QFile file(fx.SettingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TPhoneFixture fx;
    TSettingsCipher cipher;
};

TEST_F(SettingsTest, PartialFileGivesEveryOtherDefault)
{
    fx.Provision("SIP", "SIPName", "1001");
    fx.Provision("NETWORK", "RTPPort", "12000");
    // Surrounding spaces are dropped before the name is matched, so this gives CODEC_G711ULAW.
    // Case does count: "Opus" in the next slot is not "OPUS" and leaves that slot empty.
    fx.Provision("CODECS", "CODEC_1", " G711 U-LAW ");
    fx.Provision("CODECS", "CODEC_2", "Opus");
    fx.Provision("PANEL", "LANGUAGE", "US");
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile settings(profile, cipher);
    ASSERT_TRUE(LoadSettings(settings));

    // This is a reference to the global record that LoadSettings has just filled, not a copy.
    const TConfigInfo &cfg = MyConfigInfo;
    EXPECT_EQ(cfg.sUserName, QStringLiteral("1001"));
    EXPECT_EQ(cfg.nRTPPort, 12000);
    EXPECT_EQ(cfg.nSIPPort, 5060);
    EXPECT_EQ(cfg.nLogVerbose, 1);
    EXPECT_EQ(cfg.sSkinName, QStringLiteral("SkinQel"));
    EXPECT_EQ(cfg.sLanguage, QStringLiteral("US"));
    EXPECT_EQ(cfg.nSIPExpire, 3600);
    EXPECT_TRUE(cfg.bRegisterToProxy);
    EXPECT_FALSE(cfg.bAlternativeProxy);
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec1, CODEC_G711ULAW);
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec2, CODEC_NULL);  // unknown name
    // CODEC_3 is absent from the file, yet it does not get a default codec, because naming CODEC_1
    // and CODEC_2 turns the whole default list off.
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec3, CODEC_NULL);
    // Device defaults are the BR text even with "US" configured.
    EXPECT_EQ(cfg.sAudioDeviceIn, QStringLiteral("Dispositivo Padrão"));
    EXPECT_EQ(cfg.sAudioDeviceRing, QStringLiteral("Dispositivo Padrão"));
    EXPECT_EQ(cfg.nRegisterToProxyTime, 1800);
    EXPECT_TRUE(cfg.bEnableKeepAlive);
    EXPECT_EQ(cfg.nKeepAliveTime, 10);
    EXPECT_TRUE(cfg.bAvoidInvalidRequest);
    EXPECT_TRUE(cfg.bEnableEchoNoiseCancellation);
    EXPECT_FALSE(cfg.bEnableAGC);
    EXPECT_EQ(cfg.tCallQOS, QOS_NONE);
    EXPECT_EQ(cfg.tTransport, TRANSPORT_UDP);
    EXPECT_EQ(cfg.tMediaEncryption, MEDIA_ENCRYPTION_NONE);
    EXPECT_TRUE(cfg.sCAFile.isEmpty());  // the system's store
    EXPECT_TRUE(cfg.sSTUNServer.isEmpty() && cfg.sTURNServer.isEmpty() && cfg.sTURNUser.isEmpty());
    EXPECT_FALSE(cfg.bICE);  // no NAT traversal: as on a LAN
    EXPECT_EQ(cfg.tDTMF, DTMF_SIPINFO);
    EXPECT_EQ(cfg.nDTMFVol, 50);
    EXPECT_TRUE(cfg.bEnableTelURLRequest);
    EXPECT_EQ(cfg.sRingFileNameIn, QStringLiteral("RingIn.wav"));
    EXPECT_EQ(cfg.sBeepFileName, QStringLiteral("Beep.wav"));
    EXPECT_EQ(MyVaxSIPInfo.nMicVol, 5);
    EXPECT_EQ(MyVaxSIPInfo.nSpkVol, 5);
    const auto &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    EXPECT_FALSE(integrator.bEnabled);
    EXPECT_EQ(integrator.nMethod, 2);
    EXPECT_EQ(integrator.sSeparator1, QStringLiteral("#"));
    EXPECT_EQ(integrator.sSeparator2, QStringLiteral(":"));
    // A file without any history section loads as entries with no direction, which is how an
    // unused entry is marked.
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_NONE);
}

// Each stored codec name and its slot value. The old names keep the
// numbers they always had (the component is handed them), the wideband
// ones follow the empty slot; every name reads back and is written again
// exactly as stored.
TEST_F(SettingsTest, CodecNamesRoundTripAndOldNamesKeepTheirSlots)
{
    struct TRow {
        const char *pName;
        TCodecs_OPT tCodec;
        int nValue;
    };
    const TRow vRows[] = {{"GSM 6.10", CODEC_GSM610, 0}, {"iLBC", CODEC_ILBC, 1},
                          {"G711 A-LAW", CODEC_G711ALAW, 2}, {"G711 U-LAW", CODEC_G711ULAW, 3},
                          {"G729", CODEC_G729, 4}, {"OPUS", CODEC_OPUS, 6}, {"G722", CODEC_G722, 7}};
    // The empty slot sits between the old names, 0 to 4, and the wideband ones, 6 and 7. Inserting
    // a codec before it would shift numbers that must stay fixed.
    EXPECT_EQ(int(CODEC_NULL), 5);
    // A codec added to CODEC_LIST without a row here fails this check, so the table has to grow
    // with the list.
    EXPECT_EQ(CODEC_LIST.size(), std::size(vRows));
    // A TIniProfile write into a missing folder throws TProfileError, so the folder is made before
    // the first save. An existing folder is fine for mkpath.
    QDir().mkpath(fx.sAppDataFolder + QStringLiteral("Lib"));
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile settings(profile, cipher);
    for (const TRow &row : vRows) {
        SCOPED_TRACE(row.pName);
        EXPECT_EQ(int(row.tCodec), row.nValue);
        fx.Provision("CODECS", "CODEC_1", "G729");
        fx.Provision("CODECS", "CODEC_2", QString::fromUtf8(row.pName));
        fx.Provision("CODECS", "CODEC_3", "");
        // The previous pass left its codecs in the globals; without the reset a load that ignored
        // CODEC_2 could go unnoticed.
        ResetGlobalRecords();
        ASSERT_TRUE(LoadSettings(settings));
        EXPECT_EQ(MyConfigInfo.MyCodecsInfo.tCodec1, CODEC_G729);
        EXPECT_EQ(MyConfigInfo.MyCodecsInfo.tCodec2, row.tCodec);
        EXPECT_EQ(MyConfigInfo.MyCodecsInfo.tCodec3, CODEC_NULL);
        // Blanking the stored name after the load means the name found below must have been
        // written by SaveSettings from the slot value, not left over from provisioning.
        fx.Provision("CODECS", "CODEC_2", "");
        ASSERT_TRUE(SaveSettings(settings));
        EXPECT_EQ(fx.ReadPlain("CODECS", "CODEC_2"), QString::fromUtf8(row.pName));
        // The "?" tells an empty stored value from an absent key: an unused slot must still be
        // written, as an empty string.
        EXPECT_EQ(fx.ReadPlain("CODECS", "CODEC_3", "?"), QString());
    }
}

// A file that names no codec (a new install, a provisioned file without
// [CODECS]) starts wideband first; a file that names any codec key, even
// empty ones as the phone saves them, keeps exactly what it names.
TEST_F(SettingsTest, DefaultCodecsOnlyForAFileThatNamesNone)
{
    QDir().mkpath(fx.sAppDataFolder + QStringLiteral("Lib"));
    fx.Provision("SIP", "SIPName", "1001");
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile settings(profile, cipher);
    ASSERT_TRUE(LoadSettings(settings));
    const TCodecsInfo &codecs = MyConfigInfo.MyCodecsInfo;
    const TCodecsInfo vDefault = {CODEC_OPUS, CODEC_G722, CODEC_G711ULAW, CODEC_G711ALAW, CODEC_G729};
    // Slot is called on temporary copies, so the global record is not touched by the comparison.
    for (int nSlot = 1; nSlot <= CODEC_SLOTS; ++nSlot)
        EXPECT_EQ(TCodecsInfo(codecs).Slot(nSlot), TCodecsInfo(vDefault).Slot(nSlot)) << "slot " << nSlot;

    struct TRow {
        const char *pKey;
        const char *pValue;
        TCodecs_OPT tSlot1;
    };
    // The presence of a key decides, not its value. An empty CODEC_5 and the unknown name "Opus"
    // both count as naming codecs, so in both cases slot 1 stays empty instead of becoming
    // CODEC_OPUS.
    const TRow vNamed[] = {{"CODEC_5", "", CODEC_NULL}, {"CODEC_1", "G711 A-LAW", CODEC_G711ALAW},
                           {"CODEC_1", "Opus", CODEC_NULL}};
    for (const TRow &row : vNamed) {
        SCOPED_TRACE(row.pKey + std::string("=") + row.pValue);
        // The rows must not add up: a CODEC_5 left from the first row would switch the defaults
        // off for the later ones too. The profile object stays the same throughout, so it has to
        // pick up the new file's content.
        QFile::remove(fx.SettingsFile());
        fx.Provision("CODECS", row.pKey, row.pValue);
        ResetGlobalRecords();
        ASSERT_TRUE(LoadSettings(settings));
        EXPECT_EQ(codecs.tCodec1, row.tSlot1);
        EXPECT_EQ(codecs.tCodec2, CODEC_NULL);
        EXPECT_EQ(codecs.tCodec5, CODEC_NULL);
    }
    // A phone that saved no codec at all reads back none, not the defaults.
    ResetGlobalRecords();
    // The save writes the codec keys with empty values, and those keys are what keeps the next
    // load from choosing the defaults.
    ASSERT_TRUE(SaveSettings(settings));
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(codecs.tCodec1, CODEC_NULL);
}

TEST_F(SettingsTest, ValueFormsOfAProvisionedFile)
{
    fx.Provision("CUSTOMBUTTONS", "AutoAnswerOn", "True");
    fx.Provision("CUSTOMBUTTONS", "DNDOff", "false");
    fx.Provision("NETWORK", "CallQOS", "Highest");
    fx.Provision("NETWORK", "MediaQOS", "Fastest");  // unknown: field stays
    fx.Provision("DTMF", "MODE", "force none");     // names are case-sensitive
    fx.Provision("NETWORK", "Transport", " TLS ");
    fx.Provision("NETWORK", "MediaEncryption", "srtp");
    fx.Provision("LASTCALLS", "CALL_0", " 5511\t");
    fx.Provision("CALLHISTORY_0", "CALLDIRECTION", "2");
    fx.Provision("CALLHISTORY_0", "MISSEDCALL", "True");
    fx.Provision("CALLHISTORY_0", "NUMBER", " 1002 ");
    // Start times are day numbers with a fraction, so 46368,5 means 46368.5.
    fx.Provision("CALLHISTORY_0", "STARTTIME", "46368,5");
    fx.Provision("CALLHISTORY_0", "DURATION", "65");
    fx.Provision("CALLHISTORY_1", "CALLDIRECTION", "1");
    fx.Provision("CALLHISTORY_1", "STARTTIME", "not a date");
    fx.Provision("CALLHISTORY_1", "NAME", "kept");
    // These values are set before the load so that an unknown name can be seen to leave the field
    // alone. DTMF_INBAND and SRTP_REQUIRED differ from the defaults DTMF_SIPINFO and
    // MEDIA_ENCRYPTION_NONE, so a fall back to the default would show. For encryption it matters
    // most: a misspelt "srtp" must not turn required encryption off.
    MyConfigInfo.tMediaQOS = QOS_LOW;
    MyConfigInfo.tDTMF = DTMF_INBAND;
    MyConfigInfo.tMediaEncryption = MEDIA_ENCRYPTION_SRTP_REQUIRED;
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile settings(profile, cipher);
    ASSERT_TRUE(LoadSettings(settings));

    EXPECT_TRUE(MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bAutoAnswerOn);
    EXPECT_FALSE(MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bDNDOff);
    EXPECT_EQ(MyConfigInfo.tCallQOS, QOS_HIGHEST);
    EXPECT_EQ(MyConfigInfo.tMediaQOS, QOS_LOW);
    EXPECT_EQ(MyConfigInfo.tDTMF, DTMF_INBAND);
    EXPECT_EQ(MyConfigInfo.tTransport, TRANSPORT_TLS);
    EXPECT_EQ(MyConfigInfo.tMediaEncryption, MEDIA_ENCRYPTION_SRTP_REQUIRED);
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[0], QStringLiteral("5511"));
    const TCallHistoryInfo &first = MyVaxSIPInfo.tCallHistory[0];
    EXPECT_EQ(first.tCallDirection, CALL_INCOMING);
    EXPECT_TRUE(first.bMissedCall);
    EXPECT_EQ(first.sNumber, QStringLiteral("1002"));
    EXPECT_DOUBLE_EQ(first.tCallStartTime, 46368.5);  // a comma from another locale still reads
    EXPECT_EQ(first.nDuration, 65);
    // An unreadable start time becomes 0.0 and the rest of the entry is still loaded, unlike a bad
    // integer such as SIPPort, which stops the load.
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[1].tCallStartTime, 0.0);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[1].sName, QStringLiteral("kept"));
}

TEST_F(SettingsTest, ValueEqualToItsDefaultOrUndecryptableReadsAsDefault)
{
    QDir().mkpath(fx.sAppDataFolder + QStringLiteral("Lib"));
    // The values below go straight through the profile, past the cipher, so the load meets text
    // that was not encrypted.
    TIniProfile profile(fx.SettingsFile());
    profile.WriteString("NETWORK", "SIPPort", "5060");            // plain, equal to the default
    profile.WriteString("NETWORK", "RTPPort", "garbage==");       // not decryptable
    profile.WriteString("SIP", "SIPName", "");                    // failed encryption
    TSettingsFile settings(profile, cipher);
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(MyConfigInfo.nSIPPort, 5060);
    // Text that cannot be decrypted counts as missing and gives the default port, without an
    // exception.
    EXPECT_EQ(MyConfigInfo.nRTPPort, 10000);
    EXPECT_EQ(MyConfigInfo.sUserName, QString());
}

// Here the value decrypts properly but is no number. That raises TConvertError instead of giving
// 5060, and 50x60 must not be cut down to 50 either.
TEST_F(SettingsTest, NonIntegerValueStopsTheLoad)
{
    fx.Provision("NETWORK", "SIPPort", "50x60");
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile settings(profile, cipher);
    EXPECT_THROW(LoadSettings(settings), TConvertError);
}

// Fills the global records with values that mostly differ from the defaults, for example SIP port
// 5070 instead of 5060, so that a lost key shows up after a reload. Codec slots 2 to 5 are not set
// here.
void FillEverything()
{
    MyConfigInfo.sUserName = QStringLiteral("1001");
    MyConfigInfo.sAuthPassword = QStringLiteral("s3cret");
    MyConfigInfo.MyCodecsInfo.tCodec1 = CODEC_G729;
    MyConfigInfo.tCallQOS = QOS_HIGH;
    MyConfigInfo.tTransport = TRANSPORT_TLS;
    MyConfigInfo.tMediaEncryption = MEDIA_ENCRYPTION_SRTP_REQUIRED;
    MyConfigInfo.sCAFile = QStringLiteral("/etc/ssl/certs/Velmora CA.pem");
    MyConfigInfo.sSTUNServer = QStringLiteral("stun.example.net:3478");
    MyConfigInfo.bICE = true;
    MyConfigInfo.sTURNServer = QStringLiteral("turn.example.net");
    MyConfigInfo.sTURNUser = QStringLiteral("agent7");
    MyConfigInfo.sTURNPassword = QStringLiteral("turn-s3cret");
    MyConfigInfo.tDTMF = DTMF_OUTBAND;
    MyConfigInfo.nSIPPort = 5070;
    MyConfigInfo.sLanguage = QStringLiteral("BR");
    MyVaxSIPInfo.nMicVol = 7;
    MyVaxSIPInfo.nSpkVol = 3;
    // Even entries get a number and odd ones are empty: 100, "", 102 and so on. Empty entries are
    // still written as keys, which the key counts below depend on.
    for (int i = 0; i < LAST_CALLS_SIZE; ++i)
        MyWindowComponentInfo.vLastCalls[i] = i % 2 ? QString() : QString::number(100 + i);
    for (int n = 0; n < CALL_HISTORY_SIZE; ++n) {
        TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[n];
        entry.tCallDirection = n % 2 ? CALL_OUTGOING : CALL_INCOMING;
        // Just entry 0 is a missed call, so entry 8 is expected to be stored as False further
        // down.
        entry.bMissedCall = n == 0;
        entry.sName = QStringLiteral("Name %1").arg(n);
        entry.sNumber = QString::number(2000 + n);
        // A quarter is exact in binary, so the stored text is short and predictable: entry 8 gives
        // 46376.25.
        entry.tCallStartTime = 46368.25 + n;
        entry.nDuration = 90000 + n;  // more than a day stays whole
    }
}

TEST_F(SettingsTest, SaveSettingsWritesItsKeysInOrderAndNeverTheLanguage)
{
    FillEverything();
    TKeyRecorder recorder;
    // With the recorder as profile no file is involved; the test sees the sequence of WriteString
    // calls itself.
    TSettingsFile settings(recorder, cipher);
    ASSERT_TRUE(SaveSettings(settings));
    const QStringList vExpectedStart = {
        "SIP/SIPExpire", "SIP/BindToListenIP", "SIP/SIPName", "SIP/SIPDisplayName",
        "SIP/SIPAuthLogin", "SIP/SIPAuthPassword", "SIP/SIPDomain", "SIP/SIPProxy",
        "SIP/SIPProxyAlias", "SIP/SIPProxy2", "SIP/SIPProxyAlias2", "SIP/AlternativeProxy",
        "SIP/RegisterToProxy", "CODECS/CODEC_1"};
    EXPECT_EQ(recorder.vKeys.mid(0, vExpectedStart.size()), vExpectedStart);
    // A setting added to or removed from SaveSettings changes this total, and the first 14 keys
    // and the last one are fixed by position.
    EXPECT_EQ(recorder.vKeys.size(), 54);
    EXPECT_EQ(recorder.vKeys.last(), QStringLiteral("USERINFO/MAIL"));
    EXPECT_FALSE(recorder.vKeys.join(',').contains(QStringLiteral("LANGUAGE")));
    // The APP volumes are left to SaveGeneralIniCloseApp, so the two saves do not overlap there.
    EXPECT_FALSE(recorder.vKeys.join(',').contains(QStringLiteral("APP/")));
}

TEST_F(SettingsTest, SavedSettingsReadBackAsTheyWere)
{
    FillEverything();
    QDir().mkpath(fx.sAppDataFolder + QStringLiteral("Lib"));
    // The file says US while memory says BR. Since the save leaves LANGUAGE alone, the reload must
    // bring back US.
    fx.Provision("PANEL", "LANGUAGE", "US");
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile settings(profile, cipher);
    ASSERT_TRUE(SaveSettings(settings));
    // Both saves are needed for a full round trip: this one stores the volumes, last calls and
    // history, the one before it the configuration.
    ASSERT_TRUE(SaveGeneralIniCloseApp(settings));
    // The TURN password contains the same text, "turn-s3cret", so one search covers both
    // passwords.
    EXPECT_FALSE(FileContent().contains("s3cret"));  // every value is encrypted, the TURN password too

    // Without this the checks below would pass on the values still in memory, even if nothing had
    // been stored.
    ResetGlobalRecords();
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(MyConfigInfo.sLanguage, QStringLiteral("US"));
    EXPECT_EQ(MyConfigInfo.sAuthPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(MyConfigInfo.MyCodecsInfo.tCodec1, CODEC_G729);
    EXPECT_EQ(MyConfigInfo.MyCodecsInfo.tCodec2, CODEC_NULL);
    EXPECT_EQ(MyConfigInfo.tCallQOS, QOS_HIGH);
    EXPECT_EQ(MyConfigInfo.tTransport, TRANSPORT_TLS);
    EXPECT_EQ(MyConfigInfo.tMediaEncryption, MEDIA_ENCRYPTION_SRTP_REQUIRED);
    EXPECT_EQ(MyConfigInfo.sCAFile, QStringLiteral("/etc/ssl/certs/Velmora CA.pem"));
    EXPECT_EQ(MyConfigInfo.sSTUNServer, QStringLiteral("stun.example.net:3478"));
    EXPECT_TRUE(MyConfigInfo.bICE);
    EXPECT_EQ(MyConfigInfo.sTURNServer, QStringLiteral("turn.example.net"));
    EXPECT_EQ(MyConfigInfo.sTURNUser, QStringLiteral("agent7"));
    EXPECT_EQ(MyConfigInfo.sTURNPassword, QStringLiteral("turn-s3cret"));
    EXPECT_EQ(MyConfigInfo.tDTMF, DTMF_OUTBAND);
    EXPECT_EQ(MyConfigInfo.nSIPPort, 5070);
    EXPECT_EQ(MyVaxSIPInfo.nMicVol, 7);
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[0], QStringLiteral("100"));
    // Index 50 is the last of 51 entries, so a loop that ends one early in the save or the load
    // fails here: 2000 + 50 gives the number 2050, and 90000 + 50 the duration.
    const TCallHistoryInfo &last = MyVaxSIPInfo.tCallHistory[50];
    EXPECT_EQ(last.sNumber, QStringLiteral("2050"));
    EXPECT_DOUBLE_EQ(last.tCallStartTime, 46368.25 + 50);
    EXPECT_EQ(last.nDuration, 90050);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
}

TEST_F(SettingsTest, CloseSaveWrites306HistoryKeysAndSkipsEmptyEntries)
{
    FillEverything();
    TKeyRecorder recorder;
    TSettingsFile settings(recorder, cipher);
    ASSERT_TRUE(SaveGeneralIniCloseApp(settings));
    // Two volume keys, 11 last calls, then 51 history entries with 6 keys each, which makes 306.
    EXPECT_EQ(recorder.vKeys.size(), 2 + 11 + 306);
    EXPECT_EQ(recorder.vKeys.mid(0, 3),
              (QStringList{"APP/MIC_VOL", "APP/SPK_VOL", "LASTCALLS/CALL_0"}));
    // The history starts at index 13, right after the 2 volumes and the 11 last calls.
    EXPECT_EQ(recorder.vKeys.mid(13, 6),
              (QStringList{"CALLHISTORY_0/CALLDIRECTION", "CALLHISTORY_0/MISSEDCALL",
                           "CALLHISTORY_0/NAME", "CALLHISTORY_0/NUMBER", "CALLHISTORY_0/STARTTIME",
                           "CALLHISTORY_0/DURATION"}));

    // FillEverything gives each entry a direction, so there is no section to erase in this first
    // run.
    EXPECT_TRUE(recorder.vErased.isEmpty());

    // An entry without direction leaves nothing of an older call behind.
    fx.Provision("CALLHISTORY_7", "NAME", "from an earlier run");
    fx.Provision("CALLHISTORY_7", "CALLDIRECTION", "2");
    MyVaxSIPInfo.tCallHistory[7].tCallDirection = CALL_NONE;
    // The direction alone decides whether an entry is stored. The name set here must not reach the
    // file, and the old section must go completely, header included.
    MyVaxSIPInfo.tCallHistory[7].sName = QStringLiteral("changed in memory");
    TIniProfile profile(fx.SettingsFile());
    TSettingsFile real(profile, cipher);
    ASSERT_TRUE(SaveGeneralIniCloseApp(real));
    EXPECT_EQ(fx.ReadPlain("CALLHISTORY_7", "NAME"), QStringLiteral("<absent>"));
    EXPECT_EQ(fx.ReadPlain("CALLHISTORY_7", "CALLDIRECTION"), QStringLiteral("<absent>"));
    EXPECT_FALSE(FileContent().contains("[CALLHISTORY_7]"));
    EXPECT_EQ(fx.ReadPlain("CALLHISTORY_8", "MISSEDCALL"), QStringLiteral("False"));
    // The fraction is written with a point, although the load also accepts a comma.
    EXPECT_EQ(fx.ReadPlain("CALLHISTORY_8", "STARTTIME"), QStringLiteral("46376.25"));
}

TEST_F(SettingsTest, HistoryWithGapsSurvivesACallAndACloseWithoutDoubles)
{
    // A hand-kept or older file: entries 0 and 2, nothing at 1.
    fx.Provision("PANEL", "SKIN", "SkinQel");
    const std::pair<int, const char *> vProvisioned[] = {{0, "3000"}, {2, "3002"}};
    for (const auto &[n, pNumber] : vProvisioned) {
        fx.Provision(CallHistorySection(n), "CALLDIRECTION", "1");
        fx.Provision(CallHistorySection(n), "NUMBER", pNumber);
    }
    // Each call builds a new controller, whose Create loads the globals from the file, and lists
    // the first five entries with "-" for one without direction. It thus shows what a restarted
    // phone would find.
    auto numbersAfterLoad = [this] {
        TValidate controller(fx.Services());
        controller.Create();
        QStringList vNumbers;
        for (const TCallHistoryInfo &entry : MyVaxSIPInfo.tCallHistory)
            vNumbers << (entry.tCallDirection == CALL_NONE ? QStringLiteral("-") : entry.sNumber);
        return vNumbers.mid(0, 5);
    };
    ASSERT_EQ(numbersAfterLoad(), (QStringList{"3000", "-", "3002", "-", "-"}));

    TValidate controller(fx.Services());
    controller.Create();
    TRecordingPrincipalView view(&controller);
    // The view is attached before the call is added and detached at the end, because it is
    // declared after the controller and so is destroyed first; the controller must not keep a
    // pointer to it.
    controller.AttachView(&view);
    ASSERT_TRUE(controller.UpdateLastCalls(QStringLiteral("4000"), CALL_OUTGOING, false, false, false, false));
    ASSERT_TRUE(controller.SaveGeneralIniCloseApp());
    controller.AttachView(nullptr);

    // The new call goes in front and everything moves down by one, the gap included: 3002 goes
    // from entry 2 to 3 and entry 2 becomes empty. The save therefore has to erase the old
    // CALLHISTORY_2 section, or 3002 would be read twice.
    EXPECT_EQ(numbersAfterLoad(), (QStringList{"4000", "3000", "-", "3002", "-"}));
}

TEST_F(SettingsTest, FailingWriteKeepsTheKeysBeforeItAndNeverTearsTheFile)
{
    FillEverything();
    QDir().mkpath(fx.sAppDataFolder + QStringLiteral("Lib"));
    TIniProfile real(fx.SettingsFile());
    // The keys before it are MIC_VOL, SPK_VOL and CALL_0.
    TFailingProfile failing(real, 4);  // the 4th key (CALL_1) cannot be written
    TSettingsFile settings(failing, cipher);
    // The profile's exception must not leave the save; the caller gets false instead.
    EXPECT_FALSE(SaveGeneralIniCloseApp(settings));

    EXPECT_EQ(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("7"));
    EXPECT_EQ(fx.ReadPlain("APP", "SPK_VOL"), QStringLiteral("3"));
    EXPECT_EQ(fx.ReadPlain("LASTCALLS", "CALL_0"), QStringLiteral("100"));
    // CALL_1 is an empty string in memory, so "<absent>" here means that the key was not written
    // at all, not that it was stored empty.
    EXPECT_EQ(fx.ReadPlain("LASTCALLS", "CALL_1"), QStringLiteral("<absent>"));
    // The failing profile would accept the fifth write, so a missing CALL_2 proves that the save
    // stopped at the first error.
    EXPECT_EQ(fx.ReadPlain("LASTCALLS", "CALL_2"), QStringLiteral("<absent>"));
    EXPECT_EQ(FileContent().count('\n'), 5);  // [APP], 2 keys, [LASTCALLS], 1 key
}

TEST_F(SettingsTest, HistorySectionNames)
{
    EXPECT_EQ(CallHistorySection(0), QStringLiteral("CALLHISTORY_0"));
    EXPECT_EQ(CallHistorySection(50), QStringLiteral("CALLHISTORY_50"));
    // Control characters are trimmed from the ends like spaces and tabs, so the trailing \x01 goes
    // as well.
    EXPECT_EQ(TrimSetting(QStringLiteral("\t x \x01")), QStringLiteral("x"));
}

}  // namespace
