// The machine's identity for the management report: the motherboard's
// serial number as the firmware tables give it.
#pragma once

#include <QString>

// Where Linux publishes the board serial (readable by root only on most
// systems).
inline constexpr const char *BOARD_SERIAL_FILE = "/sys/class/dmi/id/board_serial";

class THardwareId {
public:
    // With bGenerate the serial number is read at once.
    explicit THardwareId(bool bGenerate, QString sSerialFile = QString::fromLatin1(BOARD_SERIAL_FILE));

    // Reads the serial number. A machine that gives none, or a file the
    // user may not read, leaves it empty and is no failure; false only when
    // the file was opened and reading it failed.
    bool GenerateHardwareId();

    [[nodiscard]] const QString &MainBoard_SerialNumber() const { return m_sMainBoard_SerialNumber; }
    // Every value read, run together (here the serial number only).
    [[nodiscard]] const QByteArray &Buffer() const { return m_baBuffer; }
    [[nodiscard]] bool Failed() const { return m_bFailed; }

private:
    QString m_sSerialFile;
    QString m_sMainBoard_SerialNumber;
    QByteArray m_baBuffer;
    bool m_bFailed = false;
};
