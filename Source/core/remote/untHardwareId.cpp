#include "untHardwareId.h"

#include <QFile>
#include <QMessageAuthenticationCode>

namespace {

// What our identity is derived for: another program keying the same id
// with its own label gets an unrelated value.
constexpr const char *kIdentityLabel = "VelmoraQelPhone.App/hid_mb";
constexpr int kIdentityHexDigits = 32;

QString MachineIdFrom(const QString &sFile)
{
    QFile file(sFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

}  // namespace

QString AppSpecificMachineIdentity(const QString &sMachineId)
{
    if (sMachineId.isEmpty())
        return {};
    const QByteArray baMac = QMessageAuthenticationCode::hash(QByteArray(kIdentityLabel), sMachineId.toLatin1(),
                                                              QCryptographicHash::Sha256);
    return QString::fromLatin1(baMac.toHex().left(kIdentityHexDigits));
}

THardwareId::THardwareId(bool bGenerate, QString sSerialFile, QString sMachineIdFile)
    : m_sSerialFile(std::move(sSerialFile)), m_sMachineIdFile(std::move(sMachineIdFile))
{
    if (bGenerate)
        m_bFailed = !GenerateHardwareId();
}

bool THardwareId::GenerateHardwareId()
{
    m_sMainBoard_SerialNumber.clear();
    m_baBuffer.clear();
    QFile file(m_sSerialFile);
    // Absent (no firmware table, a container) or not ours to read: the
    // machine gives no serial number to this user.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray baValue = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        m_sMainBoard_SerialNumber = QString::fromUtf8(baValue).trimmed();
    }
    if (m_sMainBoard_SerialNumber.isEmpty())
        m_sMainBoard_SerialNumber = AppSpecificMachineIdentity(MachineIdFrom(m_sMachineIdFile));
    m_baBuffer = m_sMainBoard_SerialNumber.toUtf8();
    return true;
}
