// The desktop's way of starting a program or opening an address, for the
// integrator: programs through QProcess (never a shell), addresses through
// QDesktopServices on the GUI thread.
#pragma once

#include "untExecIntegratorThread.h"

class TDesktopShell final : public IIntegratorShell {
public:
    bool StartProgram(const QString &sProgram, const QString &sArgument) override;
    bool OpenAddress(const QUrl &url) override;
};
