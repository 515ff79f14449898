#include "TPhoneFixture.h"
#include "untCommandLine.h"
#include "untDialURL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QByteArray Hex(const char *pHex)
{
    return QByteArray::fromHex(pHex);
}

TEST(ArgumentBlock, BytesAreTagCountAndNulTerminatedUtf16)
{
    // Tag, byte count 10, "a" NUL, "é" NUL, final NUL.
    EXPECT_EQ(BuildArgumentBlock({QStringLiteral("a"), QStringLiteral("\u00e9")}),
              Hex("ab1d1fde" "0a000000" "61000000" "e9000000" "0000"));
    // No arguments: only the final NUL.
    EXPECT_EQ(BuildArgumentBlock({}), Hex("ab1d1fde" "02000000" "0000"));
    // One argument of 19 characters: 21 code units, 42 bytes.
    const QByteArray baBlock = BuildArgumentBlock({QStringLiteral("dial_string=tel:123")});
    EXPECT_EQ(baBlock.mid(4, 4), Hex("2a000000"));
    EXPECT_EQ(baBlock.size(), 8 + 42);
    // A character beyond the basic plane travels as its two code units.
    EXPECT_EQ(BuildArgumentText({QString::fromUtf8("\xf0\x9f\x98\x80")}), Hex("3dd800de00000000"));
}

TEST(ArgumentBlock, WalkEndsAtTheFirstEmptyTextOrTheEndOfTheArea)
{
    struct TCase {
        const char *pName;
        QByteArray baText;
        QStringList vExpected;
    };
    const QString sEmoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    const std::vector<TCase> vCases = {
        {"two arguments", BuildArgumentText({QStringLiteral("one"), QStringLiteral("two")}),
         {QStringLiteral("one"), QStringLiteral("two")}},
        {"empty argument stops the walk",
         BuildArgumentText({QStringLiteral("a"), QString(), QStringLiteral("b")}), {QStringLiteral("a")}},
        {"no arguments", BuildArgumentText({}), {}},
        {"empty area", QByteArray(), {}},
        {"last argument without its NUL", Hex("6100" "0000" "6200"), {QStringLiteral("a")}},
        {"no final NUL", Hex("6100" "0000"), {QStringLiteral("a")}},
        {"odd byte count", Hex("6100" "0000" "62"), {QStringLiteral("a")}},
        {"surrogate pair", BuildArgumentText({sEmoji}), {sEmoji}},
        {"bytes after the final NUL are not read", Hex("6100" "0000" "0000" "6200" "0000"),
         {QStringLiteral("a")}},
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(WalkArgumentText(c.baText), c.vExpected) << c.pName;
}

// Records what a forwarded argument did, in order.
class TRecordingCommandTarget final : public ICommandArgumentTarget {
public:
    void RestoreFromTray() override { vEvents << QStringLiteral("restore"); }
    bool SetWindowFlash(bool bEnable) override
    {
        vEvents << QStringLiteral("flash:") + (bEnable ? QStringLiteral("on") : QStringLiteral("off"));
        return true;
    }
    bool Dial(const QString &sNumber) override
    {
        vEvents << QStringLiteral("dial:") + sNumber;
        return true;
    }
    QStringList vEvents;
};

TEST(HandleCommandArgument, DialsTheNumberOfTelAndCalltoArguments)
{
    struct TCase {
        const char *pArgument;
        bool bEnabled;
        const char *pPrefix;
        const char *pDialled;  // nullptr: nothing happens at all
    };
    const std::vector<TCase> vCases = {
        {"dial_string=tel:+55 (21) 5555-1234", true, "", "552155551234"},
        {"dial_string=tel:+1 2-3", true, "", "123"},
        {"dial_string=tel:+1 2-3", true, "0", "0123"},
        {"dial_string=tel:12", true, "0-", "012"},  // the prefix is filtered too
        {"dial_string=callto:12", true, "", "12"},
        {"dial_string=callto://12", true, "", "12"},
        {"dial_string=tel:*21#", true, "", "*21#"},
        {" dial_string=tel: 12 ", true, "", "12"},
        // Counted from the start of the whole argument, wherever the pattern stands.
        {"xdial_string=tel:12", true, "", "12"},
        {"12345678901234567890dial_string=tel:", true, "", "7890"},
        // A number of letters only reaches the dial, which refuses it.
        {"dial_string=tel:abc", true, "", ""},
        {"dial_string=tel:", true, "", nullptr},
        {"dial_string=tel: \t\r\n", true, "", nullptr},
        {"dial_string=callto:", true, "", nullptr},
        {"dial_string=tel", true, "", nullptr},
        {"tel:12", true, "", nullptr},
        {"callto:12", true, "", nullptr},
        {"DIAL_STRING=TEL:12", true, "", nullptr},
        {"", true, "", nullptr},
        {"dial_string=tel:12", false, "", nullptr},
    };
    for (const TCase &c : vCases) {
        TPhoneFixture fx;
        MyConfigInfo.bEnableTelURLRequest = c.bEnabled;
        MyConfigInfo.sTelURLDialPrefix = QString::fromUtf8(c.pPrefix);
        TRecordingCommandTarget target;
        EXPECT_TRUE(HandleCommandArgument(target, QString::fromUtf8(c.pArgument))) << c.pArgument;
        const QStringList vExpected =
            c.pDialled == nullptr
                ? QStringList{}
                : QStringList{QStringLiteral("restore"), QStringLiteral("flash:on"),
                              QStringLiteral("dial:") + QString::fromUtf8(c.pDialled)};
        EXPECT_EQ(target.vEvents, vExpected) << c.pArgument;
    }
}

TEST(HandleCommandArgument, AFailingDialEndsOnlyThatArgument)
{
    class TThrowingTarget final : public ICommandArgumentTarget {
    public:
        void RestoreFromTray() override {}
        bool SetWindowFlash(bool) override { return true; }
        bool Dial(const QString &) override { throw std::runtime_error("engine gone"); }
    } target;
    TPhoneFixture fx;
    MyConfigInfo.bEnableTelURLRequest = true;
    EXPECT_FALSE(HandleCommandArgument(target, QStringLiteral("dial_string=tel:12")));
}

TEST(DialLauncher, TurnsALinkIntoTheDialArgument)
{
    const std::vector<std::pair<std::string, std::string>> vCases = {
        {"tel:+552155551234", "dial_string=tel:+552155551234"},
        {"tel:+55%20(21)%205555-1234", "dial_string=tel:+55 (21) 5555-1234"},
        {"callto:%2F%2f12", "dial_string=callto://12"},
        {"tel:12%", "dial_string=tel:12%"},
        {"tel:12%2", "dial_string=tel:12%2"},
        {"tel:%zz12", "dial_string=tel:%zz12"},
        {"tel:%0012", "dial_string=tel:%0012"},
        {"", "dial_string="},
    };
    for (const auto &[sURL, sExpected] : vCases)
        EXPECT_EQ(DialArgumentOfURL(sURL), sExpected) << sURL;
}

}  // namespace
