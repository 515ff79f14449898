#include "untCommandLine.h"

#include "untUtil.h"
#include "untVariables.h"

#include <QtEndian>

#include <array>

namespace {

void AppendUInt32(QByteArray &ba, std::uint32_t nValue)
{
    std::array<char, 4> vBytes{};
    qToLittleEndian(nValue, vBytes.data());
    ba.append(vBytes.data(), static_cast<qsizetype>(vBytes.size()));
}

void AppendUtf16(QByteArray &ba, const QString &sText)
{
    for (QChar c : sText) {
        const char16_t nUnit = c.unicode();
        ba.append(static_cast<char>(nUnit & 0xFF));
        ba.append(static_cast<char>(nUnit >> 8));
    }
    ba.append(2, '\0');
}

// Trim as the dial rule wants it: spaces and control characters only.
QString TrimBlanksAndControls(const QString &sText)
{
    qsizetype nStart = 0;
    qsizetype nEnd = sText.size();
    while (nStart < nEnd && sText.at(nStart).unicode() <= 0x20)
        ++nStart;
    while (nEnd > nStart && sText.at(nEnd - 1).unicode() <= 0x20)
        --nEnd;
    return sText.mid(nStart, nEnd - nStart);
}

struct TDialPattern {
    const char *pText;
    qsizetype nTargetStart;  // 0-based: the character after the pattern's length
};
// Checked in this order; the target is counted from the argument's start.
constexpr std::array<TDialPattern, 2> kDialPatterns = {{
    {"dial_string=tel:", 16},
    {"dial_string=callto:", 19},
}};

}  // namespace

QByteArray BuildArgumentText(const QStringList &vArgs)
{
    QByteArray baText;
    for (const QString &sArg : vArgs)
        AppendUtf16(baText, sArg);
    baText.append(2, '\0');
    return baText;
}

QByteArray BuildArgumentBlock(const QStringList &vArgs)
{
    const QByteArray baText = BuildArgumentText(vArgs);
    QByteArray baBlock;
    AppendUInt32(baBlock, ARGUMENT_BLOCK_TAG);
    AppendUInt32(baBlock, static_cast<std::uint32_t>(baText.size()));
    baBlock.append(baText);
    return baBlock;
}

QStringList WalkArgumentText(const QByteArray &baText)
{
    QStringList vArgs;
    const qsizetype nUnits = baText.size() / 2;
    auto unitAt = [&baText](qsizetype i) {
        return static_cast<char16_t>(static_cast<unsigned char>(baText[2 * i])
                                     | (static_cast<unsigned char>(baText[2 * i + 1]) << 8));
    };
    QString sCurrent;
    for (qsizetype i = 0; i < nUnits; ++i) {
        const char16_t nUnit = unitAt(i);
        if (nUnit != 0) {
            sCurrent += QChar(nUnit);
            continue;
        }
        if (sCurrent.isEmpty())
            break;
        vArgs << sCurrent;
        sCurrent.clear();
    }
    return vArgs;  // an argument cut off by the end of the area is dropped
}

QString DialTargetOfArgument(const QString &sArgument)
{
    for (const TDialPattern &pattern : kDialPatterns)
        if (sArgument.contains(QLatin1String(pattern.pText), Qt::CaseSensitive))
            return TrimBlanksAndControls(sArgument.mid(pattern.nTargetStart));
    return {};
}

bool HandleCommandArgument(ICommandArgumentTarget &target, const QString &sArgument)
{
    try {
        if (!MyConfigInfo.bEnableTelURLRequest)
            return true;
        const QString sTarget = DialTargetOfArgument(sArgument);
        if (sTarget.isEmpty())
            return true;
        target.RestoreFromTray();
        target.SetWindowFlash(true);
        target.Dial(KeepDialChars(MyConfigInfo.sTelURLDialPrefix + sTarget));
        return true;
    } catch (...) {
        return false;
    }
}
