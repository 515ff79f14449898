#include "untUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        QDir dir(sPath);
        if (!dir.exists() && !QDir().mkdir(sPath, privateDir))
            return false;
        QFile::setPermissions(sPath, privateDir);
    }
    return QDir(sTarget).exists();
}
