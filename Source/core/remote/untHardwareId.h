// The machine's identity for the management report: the motherboard's
// serial number as the firmware tables give it, or, where the user may not
// read it, an identity of this application derived from the machine id.
#pragma once

#include <QString>

// Where Linux publishes the board serial (readable by root only on most
// systems).
inline constexpr const char *BOARD_SERIAL_FILE = "/sys/class/dmi/id/board_serial";
// The machine's own id, readable by every user and stable for the machine.
inline constexpr const char *MACHINE_ID_FILE = "/etc/machine-id";

// The phone's identity of the machine whose id is sMachineId: 32 hex digits
// of an HMAC-SHA-256 keyed with the id, so the id itself never leaves the
// machine and other programs' identities cannot be matched with ours.
// Empty for an empty id.
[[nodiscard]] QString AppSpecificMachineIdentity(const QString &sMachineId);

class THardwareId {
public:
    // With bGenerate the serial number is read at once.
    explicit THardwareId(bool bGenerate, QString sSerialFile = QString::fromLatin1(BOARD_SERIAL_FILE),
                         QString sMachineIdFile = QString::fromLatin1(MACHINE_ID_FILE));

    // Reads the serial number. A machine that gives none, or a file the
    // user may not read, is no failure: the identity derived from the
    // machine id stands in (empty when there is none either). False only
    // when the serial file was opened and reading it failed.
    bool GenerateHardwareId();

    [[nodiscard]] const QString &MainBoard_SerialNumber() const { return m_sMainBoard_SerialNumber; }
    // Every value read, run together (here the serial number only).
    [[nodiscard]] const QByteArray &Buffer() const { return m_baBuffer; }
    [[nodiscard]] bool Failed() const { return m_bFailed; }

private:
    QString m_sSerialFile;
    QString m_sMachineIdFile;
    QString m_sMainBoard_SerialNumber;
    QByteArray m_baBuffer;
    bool m_bFailed = false;
};
