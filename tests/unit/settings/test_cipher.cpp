#include "untConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cipher.CreateSettingsCipher(QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)));
    }
    TSettingsCipher cipher;
};

// Vectors computed with the openssl command line:
//   KEY=$(printf %s k7Rt2pQ9wZ3mX8vB4nL6 | openssl dgst -sha256 -hex | cut -d' ' -f2)
//   printf %s 'value' | openssl enc -aes-256-ecb -K $KEY -base64 -A
TEST_F(CipherTest, FixedVectorsPinTheFileFormat)
{
    struct TCase {
        const char *sPlain;
        const char *sBase64;
    };
    const TCase vCases[] = {
        {"5060", "0ov7SsE5fMe1gTdh24uHTw=="},
        {"Dispositivo Padrão", "PpX+AiEkKrf2p4sv5Dn1/t07QuIA9DKpLYIJAOH64UQ="},
        {"exactly16bytes!!", "RmiDbF099urWadxrhYWLyI2eGxtYbD7S6hIWsj05qF4="},
    };
    for (const TCase &c : vCases) {
        const QString sPlain = QString::fromUtf8(c.sPlain);
        EXPECT_EQ(cipher.EncryptSetting(sPlain), QLatin1String(c.sBase64)) << c.sPlain;
        QString sBack;
        EXPECT_TRUE(cipher.DecryptSetting(QLatin1String(c.sBase64), sBack));
        EXPECT_EQ(sBack, sPlain);
    }
}

TEST_F(CipherTest, EachValueIsEncryptedOnItsOwn)
{
    const QString sFirst = cipher.EncryptSetting(QStringLiteral("5060"));
    (void)cipher.EncryptSetting(QStringLiteral("something else in between"));
    QString sIgnored;
    (void)cipher.DecryptSetting(QStringLiteral("garbage"), sIgnored);
    EXPECT_EQ(cipher.EncryptSetting(QStringLiteral("5060")), sFirst);
}

TEST_F(CipherTest, RoundTripOfEmptyAndLongTexts)
{
    for (const QString &sPlain : {QString(), QStringLiteral("ação ñ € 日本"), QString(1000, QLatin1Char('x'))}) {
        QString sBack;
        ASSERT_TRUE(cipher.DecryptSetting(cipher.EncryptSetting(sPlain), sBack));
        EXPECT_EQ(sBack, sPlain);
    }
}

TEST_F(CipherTest, DecryptFailuresGiveFalseAndEmpty)
{
    TSettingsCipher otherKey;
    ASSERT_TRUE(otherKey.CreateSettingsCipher(QStringLiteral("another pass phrase")));
    const QString sForeign = otherKey.EncryptSetting(QStringLiteral("secret"));
    const QString vBad[] = {
        QString(),                               // empty
        QStringLiteral("not base64 at all!"),    // alphabet
        QStringLiteral("AAAA"),                  // not a whole block
        QStringLiteral("0ov7SsE5fMe1gTdh24uH"),    // cut short: 15 bytes
        sForeign,                                // wrong key: padding check fails
        QStringLiteral("5060"),                  // a plain value left by hand
    };
    for (const QString &sBad : vBad) {
        QString sPlain = QStringLiteral("stale");
        EXPECT_FALSE(cipher.DecryptSetting(sBad, sPlain)) << qPrintable(sBad);
        EXPECT_TRUE(sPlain.isEmpty());
    }
}

TEST_F(CipherTest, WithoutACipherNothingIsEncrypted)
{
    TSettingsCipher none;
    EXPECT_TRUE(none.EncryptSetting(QStringLiteral("x")).isEmpty());
    QString sPlain;
    EXPECT_FALSE(none.DecryptSetting(QStringLiteral("0ov7SsE5fMe1gTdh24uHTw=="), sPlain));
    cipher.FreeSettingsCipher();
    EXPECT_TRUE(cipher.EncryptSetting(QStringLiteral("x")).isEmpty());
}

TEST(SettingsPassphraseTest, ComesFromTheEnvironmentWithTheSharedDefault)
{
    ::unsetenv(SETTINGS_PASSPHRASE_ENV);
    EXPECT_EQ(SettingsPassphrase(), QLatin1String("k7Rt2pQ9wZ3mX8vB4nL6"));
    ::setenv(SETTINGS_PASSPHRASE_ENV, "site specific", 1);
    EXPECT_EQ(SettingsPassphrase(), QLatin1String("site specific"));
    ::setenv(SETTINGS_PASSPHRASE_ENV, "", 1);
    EXPECT_EQ(SettingsPassphrase(), QLatin1String("k7Rt2pQ9wZ3mX8vB4nL6"));
    ::unsetenv(SETTINGS_PASSPHRASE_ENV);
}

TEST(ValueFormsTest, IntegersAndBooleans)
{
    EXPECT_EQ(SettingToInt(QStringLiteral("5060")), 5060);
    EXPECT_EQ(SettingToInt(QStringLiteral("-12")), -12);
    EXPECT_EQ(SettingToInt(QStringLiteral("+7")), 7);
    for (const char *sBad : {"", "abc", "12a", "1.5", "99999999999", "12 "})
        EXPECT_THROW((void)SettingToInt(QString::fromLatin1(sBad)), TConvertError) << sBad;
    try {
        (void)SettingToInt(QStringLiteral("abc"));
    } catch (const TConvertError &e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }

    struct TBoolCase {
        const char *sText;
        bool bValue;
    };
    for (const TBoolCase &c : {TBoolCase{"-1", true}, {"0", false}, {"1", true}, {"2", true},
                               {"True", true}, {"false", false}, {"TRUE", true}, {"FaLsE", false}})
        EXPECT_EQ(SettingToBool(QString::fromLatin1(c.sText)), c.bValue) << c.sText;
    for (const char *sBad : {"", "yes", "T"})
        EXPECT_THROW((void)SettingToBool(QString::fromLatin1(sBad)), TConvertError) << sBad;
    EXPECT_EQ(BoolToSetting(true), QStringLiteral("-1"));
    EXPECT_EQ(BoolToSetting(false), QStringLiteral("0"));
    EXPECT_EQ(BoolToHistorySetting(true), QStringLiteral("True"));
}

TEST(ValueFormsTest, StartTimeUsesAPointWhateverTheLocaleAndReadsBoth)
{
    const TDateTimeDays tStart = 46368.6012731481;  // 2026-12-13 14:25:50
    EXPECT_EQ(DateTimeToSetting(tStart), QStringLiteral("46368.6012731481"));
    TDateTimeDays tRead = 0;
    ASSERT_TRUE(SettingToDateTime(QStringLiteral("46368.6012731481"), tRead));
    EXPECT_DOUBLE_EQ(tRead, tStart);
    ASSERT_TRUE(SettingToDateTime(QStringLiteral("46368,6012731481"), tRead));
    EXPECT_DOUBLE_EQ(tRead, tStart);
    tRead = 7;
    EXPECT_FALSE(SettingToDateTime(QStringLiteral("yesterday"), tRead));
    EXPECT_EQ(tRead, 7);
}

}  // namespace
