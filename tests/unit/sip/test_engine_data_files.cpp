/*
 * Checks that MissingEngineDataFiles names the grammar files a directory lacks, first on a
 * temporary directory and then on the installed engine.
 */
#include "TEngineDataFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Write(const QString &sPath, const QByteArray &baText)
{
    QFile file(sPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(baText);
}

TEST(EngineDataFilesTest, NamesEachMissingOrEmptyGrammar)
{
    QTemporaryDir dir;
    // The lists are compared in order, so this is also the order the names must be reported in.
    const QStringList vAll = {"identity_grammar", "cpim_grammar", "ics_grammar", "sdp_grammar", "vcard_grammar"};
    EXPECT_EQ(MissingEngineDataFiles(dir.path()), vAll);
    EXPECT_EQ(MissingEngineDataFiles(dir.path() + QStringLiteral("/absent")), vAll);

    for (const QString &sName : vAll)
        Write(dir.filePath(sName), "grammar");
    EXPECT_TRUE(MissingEngineDataFiles(dir.path()).isEmpty());

    // Opening truncates, so the file stays but has no bytes, which counts as missing too.
    Write(dir.filePath(QStringLiteral("cpim_grammar")), "");
    QFile::remove(dir.filePath(QStringLiteral("identity_grammar")));
    EXPECT_EQ(MissingEngineDataFiles(dir.path()), QStringList({"identity_grammar", "cpim_grammar"}));
}

// The machine this runs on is set up by scripts/setup: the phone can start.
TEST(EngineDataFilesTest, InstalledEngineHasItsGrammars)
{
    EXPECT_TRUE(MissingEngineDataFiles().isEmpty()) << MissingEngineDataFiles().join(' ').toStdString();
}

}  // namespace
