// The report to the management web service: one GET request with seven
// query parameters, sent from a thread of its own at the lowest priority.
// The phone never waits for it and never reads the answer.
#pragma once

#include <QString>
#include <QThread>
#include <QUrl>

#include <cstdint>

enum TWSAction_OPT : std::uint8_t { WS_ACTION_LOGIN = 0, WS_ACTION_ERROR = 1 };
enum TWSErrorType_OPT : std::uint8_t {
    WS_ERROR_NONE = 0,
    WS_ERROR_SIP = 1,
    WS_ERROR_SQL = 2,
    WS_ERROR_EXCEPTION = 3,
};

// Environment variable with the service's base address; unset or empty:
// no report is sent.
inline constexpr const char *MANAGEMENT_URL_VARIABLE = "QELPHONE_MANAGEMENT_URL";
// How long one report may take before it counts as failed.
inline constexpr int WS_TIMEOUT_MS = 5000;
// How long the end of the phone gives the running reports to stop.
inline constexpr int WS_STOP_GRACE_MS = 100;

// The names the values travel under.
[[nodiscard]] QString WSActionName(TWSAction_OPT tAction);
[[nodiscard]] QString WSErrorTypeName(TWSErrorType_OPT tErrorType);
// An SQL error text with every tab a space and every run of spaces one space.
[[nodiscard]] QString CleanSQLMessage(const QString &sMessage);
// Base64 of the message, each character taken as the low byte of its code.
[[nodiscard]] QString EncodeWSMessage(const QString &sMessage);
// The trimmed value of QELPHONE_MANAGEMENT_URL.
[[nodiscard]] QString ManagementServiceURL();

class TExecWSThread final : public QThread {
    Q_OBJECT
public:
    TExecWSThread();
    ~TExecWSThread() override;

    // base/api/notify with the seven parameters in their order, each value
    // percent-encoded (so "+" and "/" of the Base64 text arrive intact).
    // Invalid when the base is not an http or https address.
    [[nodiscard]] QUrl RequestURL() const;

    // Starts a report thread that frees itself at its end; false when the
    // thread could not be started (it is then freed here).
    static bool StartReport(TExecWSThread *pThread);
    // The phone is ending: every report still running stops at once. A
    // report that cannot stop at once (inside a name or proxy look-up of
    // the system) is left to end with the process; it shows nothing more.
    static void StopRunningReports();

    QString sThreadMsgLog;
    QString sThreadBaseURL;
    QString sThreadResource;
    QString sThreadResourceSuffix;
    QString sThreadParamProduct;
    QString sThreadParamCustomerCod;
    QString sThreadParamHardwareInfo;
    QString sThreadParamAgentCod;
    QString sThreadParamAction;
    QString sThreadParamErrorType;
    QString sThreadParamMessage;

protected:
    void run() override;

private:
    // True when the request got an answer (whatever its status); false on
    // no connection, time-out or a refused address.
    bool SendRequest();
    void ShowFailure();
};

// Fills the eleven fields of a report from the user's settings and the
// machine's identity (MyUserInfo, MyMachineInfo).
void PrepareWSReport(TExecWSThread &thread, const QString &sBaseURL, TWSAction_OPT tAction,
                     TWSErrorType_OPT tErrorType, const QString &sMessage);
