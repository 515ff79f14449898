/*
 * Turns the portal's shortcut signals into call-key reports. The first Take asks for a session,
 * SessionCreated stores its handle and asks to bind the shortcuts, and ShortcutsBound only logs a
 * refusal. These steps are asynchronous, so Take returns before any key is bound. From then on
 * Activated and Deactivated pass presses and releases to Report, which drops them unless the keys
 * are taken.
 */
#include "TPortalGlobalKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDebug>

#include <array>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct TShortcutText {
    TCallKey tKey;
    const char *pId;
    const char *pTrigger;     // the desktop's name of the key
    const char *pDescription;
};
// The ids link both directions: SessionCreated binds the shortcuts under them, and Report finds
// the key again by the id in the signal. They must therefore stay unique.
constexpr std::array<TShortcutText, CALLKEY_COUNT> kShortcuts = {{
    {CALLKEY_PHONE, "call-phone", "XF86Phone", "Answer or hang up"},
    {CALLKEY_PLAY, "call-play", "XF86AudioPlay", "Answer or hang up"},
    {CALLKEY_PAUSE, "call-pause", "XF86AudioPause", "Answer or hang up"},
    {CALLKEY_MIC_MUTE, "call-mic-mute", "XF86AudioMicMute", "Mute the microphone"},
    {CALLKEY_STOP, "call-stop", "XF86AudioStop", "Reject a ringing call"},
}};
}  // namespace

struct TPortalShortcut {
    QString sId;
    QVariantMap properties;
};
// Lets a QVariant carry the type, which the BindShortcuts arguments need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TPortalShortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const TPortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.sId << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order operator<< writes them. Registering the type with QtDBus needs
// both operators, even though shortcuts are only sent here.
const QDBusArgument &operator>>(const QDBusArgument &argument, TPortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.sId >> shortcut.properties;
    argument.endStructure();
    return argument;
}

std::unique_ptr<TPortalGlobalKeys> TPortalGlobalKeys::Create()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    // Reading the interface's version property is the test for the portal: an error reply, or none
    // within 2 seconds, means no global shortcuts. The call blocks the thread for that time at
    // worst.
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << kInterface << QStringLiteral("version");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, 2000);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    // QtDBus can marshal a custom type only once it is registered, so both the element and its
    // list are registered before any object exists that could send them.
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
    auto pKeys = std::unique_ptr<TPortalGlobalKeys>(new TPortalGlobalKeys());
    // Subscribed before there is a session; the handlers compare the session path, so signals for
    // other sessions are ignored.
    bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), pKeys.get(),
                SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), pKeys.get(),
                SLOT(Deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    return pKeys;
}

bool TPortalGlobalKeys::CallWithRequest(const QString &sMethod, QList<QVariant> vArguments, QVariantMap options,
                                        const char *pSlot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The answer comes on a request object whose path the token fixes;
    // listening before the call leaves no gap for it to slip through.
    const QString sToken = QStringLiteral("qelphone%1").arg(++m_nToken);
    // The portal builds the request path from the caller's unique bus name without its colon and
    // with dots as underscores. For ":1.42" and the first token the path ends in
    // "/request/1_42/qelphone1".
    QString sSender = bus.baseService().mid(1);
    sSender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString sRequest = kPath + QStringLiteral("/request/") + sSender + QLatin1Char('/') + sToken;
    bus.connect(kService, sRequest, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                this, pSlot);
    // Must be the same token as in the path above, or the answer would arrive on an object nobody
    // listens to.
    options.insert(QStringLiteral("handle_token"), sToken);
    vArguments.append(QVariant::fromValue(options));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, sMethod);
    call.setArguments(vArguments);
    // True means only that the message was queued; whether the portal agreed is learnt in pSlot.
    return bus.send(call);
}

bool TPortalGlobalKeys::Take()
{
    try {
        m_bTaken = true;
        // The session is asked for once per object. A later Take, after a Leave, only sets the
        // flag again and uses the existing shortcuts.
        if (m_bSessionAsked)
            return true;
        m_bSessionAsked = true;
        QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("qelphone")}};
        return CallWithRequest(QStringLiteral("CreateSession"), {}, options,
                               SLOT(SessionCreated(uint, QVariantMap)));
    } catch (...) {
        return false;
    }
}

bool TPortalGlobalKeys::Leave()
{
    m_bTaken = false;
    return true;
}

void TPortalGlobalKeys::SessionCreated(uint nResponse, const QVariantMap &results)
{
    try {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // Accepts the handle as an object path or as a plain string, so either D-Bus type works.
        m_sSession = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (nResponse != 0 || m_sSession.isEmpty()) {
            qWarning().noquote() << "call keys: the desktop portal refused a global-shortcut session";
            return;
        }
        // The key names are only preferred triggers; the desktop decides which keys really fire
        // the shortcuts.
        QList<TPortalShortcut> vShortcuts;
        for (const TShortcutText &text : kShortcuts)
            vShortcuts.append({QString::fromLatin1(text.pId),
                               {{QStringLiteral("description"), QString::fromLatin1(text.pDescription)},
                                {QStringLiteral("preferred_trigger"), QString::fromLatin1(text.pTrigger)}}});
        CallWithRequest(QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(m_sSession)), QVariant::fromValue(vShortcuts),
                         QString()},
                        QVariantMap(),
                        SLOT(ShortcutsBound(uint, QVariantMap)));
    } catch (...) {
    }
}

void TPortalGlobalKeys::ShortcutsBound(uint nResponse, const QVariantMap &)
{
    if (nResponse != 0)
        qWarning().noquote() << "call keys: the desktop portal did not bind the call keys";
}

// Hides the base class's Report, hence the qualified call below. An id that is not in the table is
// ignored.
void TPortalGlobalKeys::Report(const QString &sId, bool bDown)
{
    if (!m_bTaken)
        return;
    for (const TShortcutText &text : kShortcuts)
        if (sId == QLatin1String(text.pId))
            IGlobalKeys::Report(text.tKey, bDown);
}

void TPortalGlobalKeys::Activated(const QDBusObjectPath &session, const QString &sId, qulonglong, const QVariantMap &)
{
    if (session.path() == m_sSession)
        Report(sId, true);
}

void TPortalGlobalKeys::Deactivated(const QDBusObjectPath &session, const QString &sId, qulonglong, const QVariantMap &)
{
    if (session.path() == m_sSession)
        Report(sId, false);
}
