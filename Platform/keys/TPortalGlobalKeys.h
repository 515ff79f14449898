// Call keys under Wayland, through the desktop portal's global shortcuts:
// one session, the five keys bound once as shortcuts the desktop may let
// the user change. The desktop keeps a bound shortcut for the session, so
// Leave only stops acting on it; the keys' presses never reach a window.
#pragma once

#include "IGlobalKeys.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <memory>

class TPortalGlobalKeys final : public QObject, public IGlobalKeys {
    Q_OBJECT
public:
    // Null when the session bus has no portal with global shortcuts.
    [[nodiscard]] static std::unique_ptr<TPortalGlobalKeys> Create();

    bool Take() override;
    bool Leave() override;
    [[nodiscard]] bool IsTaken() const override { return m_bTaken; }

private slots:
    void SessionCreated(uint nResponse, const QVariantMap &results);
    void ShortcutsBound(uint nResponse, const QVariantMap &results);
    void Activated(const QDBusObjectPath &session, const QString &sId, qulonglong nTime, const QVariantMap &options);
    void Deactivated(const QDBusObjectPath &session, const QString &sId, qulonglong nTime, const QVariantMap &options);

private:
    TPortalGlobalKeys() = default;
    // Calls a portal method that answers through a request object (the
    // options come last); the answer goes to pSlot. False when the call failed.
    bool CallWithRequest(const QString &sMethod, QList<QVariant> vArguments, QVariantMap options,
                         const char *pSlot);
    void Report(const QString &sId, bool bDown);

    QString m_sSession;
    bool m_bSessionAsked = false;
    bool m_bTaken = false;
    int m_nToken = 0;
};
