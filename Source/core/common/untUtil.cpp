#include "untUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>

QString FileMD5(const QString &sFileName)
{
    try {
        QFile file(sFileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (!hash.addData(&file))
            return {};
        return QString::fromLatin1(hash.result().toHex());
    } catch (...) {
        return {};
    }
}

namespace {

// XDG base directory: the variable when it holds an absolute path, else
// the fallback below the home folder.
QString XdgBase(const char *pVariable, const char *pFallback)
{
    const QString sValue = qEnvironmentVariable(pVariable);
    if (!sValue.isEmpty() && QDir::isAbsolutePath(sValue))
        return QDir::cleanPath(sValue);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(pFallback);
}

}  // namespace

QString AppDataFolder()
{
    return XdgBase("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Velmora/QelPhone/");
}

QString AppUserDataFolder()
{
    return XdgBase("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Velmora/QelPhone/");
}

QString SettingsFileName(const QString &sAppDataFolder)
{
    return sAppDataFolder + QStringLiteral("Lib/Config.vq");
}

QStringList SystemConfigFolders()
{
    // Relative entries are not valid here and are passed over.
    QStringList vFolders;
    const QStringList vEntries =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &sEntry : vEntries)
        if (QDir::isAbsolutePath(sEntry))
            vFolders << QDir::cleanPath(sEntry);
    if (vFolders.isEmpty())
        vFolders << QStringLiteral("/etc/xdg");
    return vFolders;
}

QString SystemSettingsFileName(const QStringList &vFolders)
{
    for (const QString &sFolder : vFolders) {
        const QString sFileName = QDir::cleanPath(sFolder) + QStringLiteral("/Velmora/QelPhone/Lib/Config.vq");
        // A dangling link holds nothing, as for the user's own file.
        if (QFileInfo::exists(sFileName))
            return sFileName;
    }
    return {};
}

bool CreatePrivateFolder(const QString &sFolder, const QString &sOwnRoot)
{
    const QFileDevice::Permissions privateDir =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString sTarget = QDir::cleanPath(sFolder);
    const QString sRoot = QDir::cleanPath(sOwnRoot);
    const QString sParentOfRoot = QFileInfo(sRoot).path();
    if (!QDir().mkpath(sParentOfRoot))
        return false;
    // Walk down from the root so each of our folders is created private.
    QString sPath = sRoot;
    const QString sRest = sTarget.mid(sRoot.size());
    const QStringList vParts = sRest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = -1; i < vParts.size(); ++i) {
        if (i >= 0)
            sPath += QLatin1Char('/') + vParts[i];
        if (QDir(sPath).exists())
            continue;  // a folder someone set up keeps the mode given to it
        if (!QDir().mkdir(sPath, privateDir))
            return false;
        QFile::setPermissions(sPath, privateDir);
    }
    return QDir(sTarget).exists();
}

namespace {
const QDateTime &DaysEpoch()
{
    static const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return kEpoch;
}
}  // namespace

double DateTimeToDays(const QDateTime &tValue)
{
    // Calendar days plus the wall-clock time of day, as the stored history has it.
    const qint64 nDays = DaysEpoch().date().daysTo(tValue.date());
    return static_cast<double>(nDays) + tValue.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DaysToDateTime(double dDays)
{
    const double dWhole = std::floor(dDays);
    const auto nMsecs = static_cast<int>(std::llround((dDays - dWhole) * 86400000.0));
    return QDateTime(DaysEpoch().date().addDays(static_cast<qint64>(dWhole)), QTime(0, 0), Qt::LocalTime)
        .addMSecs(nMsecs);
}

QString FitTextToWidth(const QString &sText, int nWidth)
{
    try {
        if (nWidth < 20)
            return QStringLiteral("?");
        if (nWidth >= 7 * sText.size())
            return sText;
        // Nearest integer, halves to the even neighbour.
        const auto nChars = static_cast<qsizetype>(std::nearbyint((nWidth - 12) / 7.0));
        return sText.left(nChars) + QStringLiteral("...");
    } catch (...) {
        return sText;
    }
}

QString KeepDialChars(const QString &sText)
{
    QString sResult;
    for (QChar c : sText)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#'))
            sResult += c;
    return sResult;
}

QString SipUserPart(const QString &sNumber)
{
    // Unreserved characters (left alone by the encoder) and the marks and
    // user-unreserved characters of the SIP grammar stay; the rest is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(sNumber, QByteArrayLiteral("!*'()&=+$,;?/")));
}

QString FormatDuration(int nSeconds)
{
    auto two = [](int n) { return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n); };
    return two(nSeconds / 3600) + QLatin1Char(':') + two((nSeconds % 3600) / 60) + QLatin1Char(':')
           + two(nSeconds % 60);
}

void LowerThreadPriority()
{
    // On Linux the nice value is per thread; failure leaves the normal priority.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}
