/*
 * These tests pin down how TIniProfile edits an INI file, comparing the bytes on disk with exact
 * expected text. The usual path is to write a starting file directly, open a TIniProfile on it,
 * read or write through it, then reread the raw file apart from the profile. They cover spelling,
 * placement and line ends, then file permissions, batches and failed writes. The last test runs
 * reader threads against a batching writer on one file.
 */
#include "TPhoneFixture.h"
#include "untProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    QString FileName() const { return dir.path() + QStringLiteral("/Config.vq"); }
    // An absent or unopenable file gives an empty array, so a comparison with non-empty expected
    // text fails rather than crashes.
    QByteArray Content() const
    {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void SetContent(const QByteArray &baText) const
    {
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baText);
    }
    // GoogleTest builds a new fixture object for each test and QTemporaryDir deletes its folder
    // when destroyed, so a test starts with no Config.vq.
    QTemporaryDir dir;
};

TEST_F(ProfileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    TIniProfile profile(FileName());
    EXPECT_EQ(profile.ReadString("SIP", "SIPName", "dflt"), QStringLiteral("dflt"));
    profile.WriteString("SIP", "SIPName", "abc");
    EXPECT_EQ(Content(), QByteArray("[SIP]\nSIPName=abc\n"));
    // Owner only: the file holds the SIP password.
    EXPECT_EQ(PosixMode(FileName()), 0600u);
}

TEST_F(ProfileTest, ProvisionedFileOthersCanReadIsMadeOwnerOnlyAtTheFirstRead)
{
    SetContent("[SIP]\nSIPName=abc\n");
    ASSERT_TRUE(QFile::setPermissions(FileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TIniProfile profile(FileName());
    EXPECT_EQ(profile.ReadString("SIP", "SIPName", "d"), QStringLiteral("abc"));
    EXPECT_EQ(PosixMode(FileName()), 0600u);
}

// A rewrite keeps the stored section spelling but takes the caller's key spelling: "sipname =
// alice " under [Sip] becomes "SIPNAME=bob", without the spaces around the equals sign.
TEST_F(ProfileTest, SectionsAndKeysMatchWithoutRegardToCase)
{
    SetContent("[Sip]\nsipname = alice \n[NETWORK]\nSIPPort=5070\n");
    TIniProfile profile(FileName());
    EXPECT_EQ(profile.ReadString("SIP", "SIPName", "d"), QStringLiteral("alice"));
    EXPECT_EQ(profile.ReadString("network", "sipport", "d"), QStringLiteral("5070"));
    EXPECT_EQ(profile.ReadString("SIP", "SIPPort", "d"), QStringLiteral("d"));  // other section
    profile.WriteString("sip", "SIPNAME", "bob");
    EXPECT_EQ(Content(), QByteArray("[Sip]\nSIPNAME=bob\n[NETWORK]\nSIPPort=5070\n"));
}

// The end of a section is its last key, not the blank line before the next header: k3 lands
// directly under k1 and the blank line stays in front of [B].
TEST_F(ProfileTest, NewKeyGoesToTheEndOfItsSectionAndNewSectionToTheEnd)
{
    SetContent("[A]\nk1=1\n\n[B]\nk2=2\n");
    TIniProfile profile(FileName());
    profile.WriteString("A", "k3", "3");
    profile.WriteString("C", "k4", "4");
    profile.WriteString("B", "k5", "5");
    EXPECT_EQ(Content(), QByteArray("[A]\nk1=1\nk3=3\n\n[B]\nk2=2\nk5=5\n[C]\nk4=4\n"));
}

TEST_F(ProfileTest, KeepsWindowsLineEndsAndOddLines)
{
    SetContent("; provisioned\r\n[A]\r\nk1=\"quoted\"\r\nno equals sign\r\n[B]\r\nk2=x=y");
    TIniProfile profile(FileName());
    EXPECT_EQ(profile.ReadString("A", "k1", "d"), QStringLiteral("quoted"));
    EXPECT_EQ(profile.ReadString("B", "k2", "d"), QStringLiteral("x=y"));
    // The last line, k2=x=y, has no line end, so the append must first close it with \r\n before
    // adding k3. The value itself is split at the first equals sign.
    profile.WriteString("B", "k3", "z");
    profile.WriteString("A", "k1", "v");
    EXPECT_EQ(Content(), QByteArray("; provisioned\r\n[A]\r\nk1=v\r\nno equals sign\r\n[B]\r\nk2=x=y\r\nk3=z\r\n"));
}

TEST_F(ProfileTest, BatchGivesExactlyWhatKeyByKeyWritingGives)
{
    const QByteArray baStart = "[APP]\nMIC_VOL=1\n[CALLHISTORY_3]\nNAME=old\n";
    auto writeAll = [](IProfile &profile) {
        profile.WriteString("APP", "MIC_VOL", "7");
        profile.WriteString("APP", "SPK_VOL", "8");
        profile.WriteString("LASTCALLS", "CALL_0", "123");
        profile.WriteString("CALLHISTORY_0", "NAME", "n");
        // The same key in other case must replace the earlier 7 instead of adding a second line,
        // inside a batch as well as outside one.
        profile.WriteString("app", "mic_vol", "9");
    };
    SetContent(baStart);
    {
        TIniProfile profile(FileName());
        writeAll(profile);
    }
    const QByteArray baKeyByKey = Content();

    SetContent(baStart);
    TIniProfile profile(FileName());
    profile.BeginBatch();
    writeAll(profile);
    EXPECT_EQ(profile.ReadString("APP", "SPK_VOL", "d"), QStringLiteral("8"));  // reads see the batch
    EXPECT_EQ(Content(), baStart);  // nothing on disk before the end
    profile.EndBatch();
    EXPECT_EQ(Content(), baKeyByKey);
}

TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileWhole)
{
    SetContent("[A]\nk=1\n");
    TIniProfile profile(FileName());
    // The folder disappears under the phone: the replace cannot happen.
    TIniProfile orphan(dir.path() + QStringLiteral("/gone/Config.vq"));
    EXPECT_THROW(orphan.WriteString("A", "k", "2"), TProfileError);
    orphan.BeginBatch();
    // Inside a batch this call must not throw, because nothing goes to disk until EndBatch, which
    // is where the error surfaces.
    orphan.WriteString("A", "k", "2");
    EXPECT_THROW(orphan.EndBatch(), TProfileError);
    EXPECT_EQ(profile.ReadString("A", "k", "d"), QStringLiteral("1"));
    // The folder must hold just the settings file, with no additional file left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Config.vq")});
}

TEST_F(ProfileTest, ConcurrentReadersNeverSeeATornFile)
{
    SetContent("[A]\nk=0\n");
    std::atomic<bool> bStop{false};
    std::atomic<int> nTorn{0};
    std::atomic<int> nReads{0};
    std::vector<std::thread> vReaders;
    for (int i = 0; i < 3; ++i)
        vReaders.emplace_back([&] {
            TIniProfile reader(FileName());
            while (!bStop) {
                // k is read before pad on purpose. The two reads may straddle a replace, but once
                // pad has been written it stays the same, so any k other than 0 must be followed
                // by a full pad. In the opposite order, an absent pad followed by k=1 would be
                // counted as torn although each read was whole.
                const QString sValue = reader.ReadString("A", "k", "absent");
                const QString sOther = reader.ReadString("B", "pad", "absent");
                ++nReads;
                if (sValue == QLatin1String("absent")
                    || (sValue != QLatin1String("0") && sOther != QString(200, QLatin1Char('p'))))
                    ++nTorn;
            }
        });
    TIniProfile writer(FileName());
    for (int n = 1; n <= 150; ++n) {
        writer.BeginBatch();
        writer.WriteString("A", "k", QString::number(n));
        // The 200 characters make the file grow well beyond its starting text, and both keys
        // belong to one batch, so a reader must not find a new k without its pad.
        writer.WriteString("B", "pad", QString(200, QLatin1Char('p')));
        writer.EndBatch();
    }
    bStop = true;
    // The threads hold references to the locals of this test, so they are joined before the
    // counters are checked and go out of scope.
    for (auto &reader : vReaders)
        reader.join();
    EXPECT_GT(nReads.load(), 0);
    EXPECT_EQ(nTorn.load(), 0);
    EXPECT_EQ(writer.ReadString("A", "k", "d"), QStringLiteral("150"));
}

}  // namespace
