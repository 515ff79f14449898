/*
 * Turns POSIX signals into a Qt signal: the handler writes one byte to a socket pair, and a
 * notifier on the other end emits TerminationRequested from the event loop. The pair is
 * process-wide, so one instance at a time is active.
 */
#include "TTerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler may only write to a descriptor; the notifier reads it
// on the GUI thread.
int g_vSignalPipe[2] = {-1, -1};

void OnSignal(int nSignal)
{
    const char cByte = static_cast<char>(nSignal);
    [[maybe_unused]] ssize_t nIgnored = ::write(g_vSignalPipe[0], &cByte, 1);
}
}  // namespace

TTerminationSignals::TTerminationSignals(QObject *pParent, std::initializer_list<int> vSignals)
    : QObject(pParent), m_vSignals(vSignals)
{
    // When the pair is already open or cannot be made, this object installs no handlers and
    // creates no notifier.
    if (g_vSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_vSignalPipe) != 0)
        return;
    m_pNotifier = new QSocketNotifier(g_vSignalPipe[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int nSignal : m_vSignals)
        sigaction(nSignal, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    if (m_pNotifier == nullptr)
        return;
    // Default handling comes back before the descriptors close, so that OnSignal is not left
    // writing to a closed one.
    for (int nSignal : m_vSignals)
        std::signal(nSignal, SIG_DFL);
    ::close(g_vSignalPipe[0]);
    ::close(g_vSignalPipe[1]);
    g_vSignalPipe[0] = g_vSignalPipe[1] = -1;
}

void TTerminationSignals::OnReadable()
{
    char cByte = 0;
    if (::read(g_vSignalPipe[1], &cByte, 1) == 1)
        emit TerminationRequested();
}
