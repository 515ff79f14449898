#include "untHardwareId.h"

#include <QFile>

THardwareId::THardwareId(bool bGenerate, QString sSerialFile) : m_sSerialFile(std::move(sSerialFile))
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
    // machine simply gives no serial number.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray baValue = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_sMainBoard_SerialNumber = QString::fromUtf8(baValue).trimmed();
    m_baBuffer = m_sMainBoard_SerialNumber.toUtf8();
    return true;
}
