// The integrator: when a call is answered, the caller's display name (which
// the telephony system may fill with a record) goes to a text file, another
// program or a web address, on a short thread of its own.
#pragma once

#include <QString>
#include <QUrl>

inline constexpr int INTEGRATOR_TXT = 0;
inline constexpr int INTEGRATOR_EXE = 1;
inline constexpr int INTEGRATOR_URL = 2;

// How the integrator reaches other programs. The desktop's own is installed
// by the application; without it programs still start and addresses go to
// xdg-open.
class IIntegratorShell {
public:
    virtual ~IIntegratorShell() = default;
    // Starts sProgram with sArgument as its one argument: no shell reads it.
    // Never called with an argument that begins with "-". Does not wait.
    virtual bool StartProgram(const QString &sProgram, const QString &sArgument) = 0;
    // Opens an address with the desktop's handler for it. Callable from any thread.
    virtual bool OpenAddress(const QUrl &url) = 0;
};

// Installs the shell (not owned); returns the previous one. nullptr puts
// the built-in one back.
IIntegratorShell *SetIntegratorShell(IIntegratorShell *pShell);
[[nodiscard]] IIntegratorShell &IntegratorShell();

// The display name with "#" replaced by sSeparator1, then ":" by sSeparator2.
[[nodiscard]] QString IntegratorText(const QString &sText, const QString &sSeparator1,
                                     const QString &sSeparator2);
// sTarget followed by the text, percent-encoded so that it stays data in
// whatever part of the address the target ends in.
[[nodiscard]] QUrl IntegratorAddress(const QString &sTarget, const QString &sText);

class TExecIntegratorThread {
public:
    TExecIntegratorThread(int nMethodParam, const QString &sTargetParam, const QString &sTextParam);

    // The action on the calling thread; false when it failed.
    bool Execute();
    // Runs Execute on a lowest-priority thread that frees itself; a failure
    // shows sThreadMsgLog in a box through a synchronised call on the GUI
    // thread. Throws when the thread cannot be started.
    static void Start(const TExecIntegratorThread &thread);

    QString sThreadMsgLog;  // the error text to show
    int nMethod;
    QString sTarget;
    QString sText;

private:
    bool WriteTextFile() const;
    void ShowFailure() const;
};
