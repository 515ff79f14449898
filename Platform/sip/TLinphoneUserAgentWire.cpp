// TLinphoneUserAgent, what only the wire shows: the received messages give
// the SDP seen, where an INVITE came from, an ACK's arrival, NOTIFY requests
// as received, and answers the engine would not
// act on (an answer crossing a CANCEL, a registrar that lost the binding).
// Each message arrives here from the intake, as it read it, just before the
// engine reads the same bytes.
#include "TLinphoneEngineText.h"
#include "TLinphoneUserAgent.h"
#include "TSipSourceBook.h"

#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>


void TLinphoneUserAgent::HandleWireMessage(const TSipMessage &message, const QString &sSource)
{
    const QString sCallId = QString::fromUtf8(message.baCallId);
    const QString sBody = QString::fromUtf8(message.Body());
    const bool bEngineCall =
        m_pCore != nullptr && linphone_core_get_call_by_callid(m_pCore, message.baCallId.constData()) != nullptr;
    if (sBody.contains(QStringLiteral("m=audio")))
        KeepRemoteSdp(sCallId, sBody, bEngineCall);

    if (message.IsRequest("INVITE")) {
        // Only a new call has a caller to check: a request inside a dialog
        // (a re-offer, or one the engine refuses) leaves nothing behind.
        if (!message.InDialog())
            m_vInviteSources.Insert(sCallId, sSource, MonotonicMs());
        return;
    }
    if (message.IsRequest("ACK")) {
        // Only the dialog's peer acknowledges the answer.
        if (m_pCall != nullptr && sCallId == CallId(m_pCall) && sSource == m_sLinePeer)
            m_bCallAcknowledged = true;
        return;
    }
    if (message.IsRequest("NOTIFY")) {
        HandleWireNotify(message, sSource, bEngineCall);
        return;
    }
    if (!message.IsRequest())
        HandleWireResponse(message, sSource);
}

// Kept per call only for the engine's calls; an offer that comes before its
// call exists (an INVITE) waits a transaction's life.
void TLinphoneUserAgent::KeepRemoteSdp(const QString &sCallId, const QString &sBody, bool bEngineCall)
{
    if (auto audio = ParseSdpAudio(sBody)) {
        if (bEngineCall)
            m_vRemoteSdp.insert(sCallId, *audio);
        else
            m_vOfferedSdp.Insert(sCallId, *audio, MonotonicMs());
    }
}

// A NOTIFY once per transaction (a retransmission comes from the same
// source with the same Call-ID and branch): a transfer's progress is kept
// for its call; any other is the phone's, with a voice-mail summary read out.
void TLinphoneUserAgent::HandleWireNotify(const TSipMessage &message, const QString &sSource, bool bEngineCall)
{
    if (!message.baBranch.isEmpty()) {
        const QString sTransaction =
            sSource + QLatin1Char('|') + QString::fromUtf8(message.baCallId + '|' + message.baBranch);
        const qint64 nNowMs = MonotonicMs();
        if (m_vSeenNotifyTransactions.Contains(sTransaction, nNowMs))
            return;  // a retransmission
        m_vSeenNotifyTransactions.Insert(sTransaction, true, nNowMs);
    }
    const QString sBody = QString::fromUtf8(message.Body());
    if (message.baEvent.compare("refer", Qt::CaseInsensitive) == 0)
        NoteTransferProgress(sBody);
    // A NOTIFY of one of the engine's calls (a transfer's progress) is
    // that call's business, never a request to the phone.
    if (bEngineCall)
        return;
    const QString sText = QString::fromUtf8(message.baBytes);
    Raise([sText, sSource](ISIPUserAgentEvents &e) { e.OnMsgNOTIFY(sText, sSource); });
    if (message.baEvent.compare("message-summary", Qt::CaseInsensitive) == 0) {
        const TMessageSummary s = ParseMessageSummary(sBody);
        Raise([s](ISIPUserAgentEvents &e) {
            e.OnVoiceMailMsg(s.bWaiting, s.nNew, s.nOld, s.nNewUrgent, s.nOldUrgent, s.sAccount);
        });
    }
}

// The transfer target's final refusal, reported when the transfer fails.
void TLinphoneUserAgent::NoteTransferProgress(const QString &sSipfrag)
{
    QString sReason;
    const int nStatus = SipfragStatus(sSipfrag, sReason);
    if (nStatus >= 300) {
        m_nLastTransferStatus = nStatus;
        m_sLastTransferReason = sReason;
    }
}

void TLinphoneUserAgent::HandleWireResponse(const TSipMessage &answer, const QString &sSource)
{
    const int nStatus = answer.nStatus;
    const bool bToInvite = answer.baCSeqMethod == "INVITE";
    if (nStatus >= 200 && nStatus < 300 && bToInvite)
        AcknowledgeCrossingAnswer(answer, sSource);
    // Only the registrar can say that it lost the phone's binding.
    if (nStatus >= 200 && sSource == SipSourceBook().RegistrarAddress())
        RenewLostBinding(QString::fromUtf8(answer.baBytes));
    // Provisional answers to our INVITE, with their exact code (a 183
    // without SDP looks like a 180 to the engine).
    if ((nStatus == 180 || nStatus == 183) && bToInvite && m_eLine == TLineState::SettingUp
        && QString::fromUtf8(answer.baCallId) == CallId(m_pCall)) {
        const QString sReason = QString::fromUtf8(answer.baReason);
        Raise([nStatus, sReason](ISIPUserAgentEvents &e) { e.OnProvisionalResponse(0, nStatus, sReason); });
    }
}

// The callee answered a call the phone had just cancelled: the answer and
// the CANCEL crossed. The engine (as Debian builds it) neither acknowledges
// such an answer nor keeps the call; it only sends a BYE, so the callee
// repeats its answer for half a minute and refuses the BYE. The answer is
// acknowledged here, as it arrives and so before that BYE, and again for
// each repetition, as RFC 3261 asks of the caller.
//
// Only for the call the phone cancelled, within a transaction's life, for
// an answer that came from where the INVITE went, and back to that same
// next hop: an answer forged by anyone else makes the phone send nothing,
// and never to an address of the forger's choosing. Each answer gets one
// ACK, up to the retransmissions a callee makes in that time.
void TLinphoneUserAgent::AcknowledgeCrossingAnswer(const TSipMessage &answer, const QString &sSource)
{
    constexpr int kMaxCrossingAcks = 12;
    TCancelledCall &cancelled = m_CancelledCall;
    if (cancelled.sCallId.isEmpty() || QString::fromUtf8(answer.baCallId) != cancelled.sCallId
        || MonotonicMs() - cancelled.nCancelledMs >= kSipTransactionLifetimeMs || cancelled.nAcks >= kMaxCrossingAcks
        || cancelled.sNextHop.isEmpty() || sSource != cancelled.sNextHop)
        return;
    const int nSocket = m_Intake.Socket();
    const auto baAck = AckForAnswer(answer, "z9hG4bK-qel-ack-" + QByteArray::number(MonotonicMs(), 36) + '-'
                                                + QByteArray::number(cancelled.nAcks));
    const qsizetype nColon = sSource.lastIndexOf(QLatin1Char(':'));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(sSource.mid(nColon + 1).toInt()));
    if (nSocket < 0 || !baAck || nColon <= 0
        || ::inet_pton(AF_INET, sSource.left(nColon).toLatin1().constData(), &address.sin_addr) != 1)
        return;
    ++cancelled.nAcks;
    ::sendto(nSocket, baAck->constData(), static_cast<size_t>(baAck->size()), MSG_DONTWAIT,
             reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

// A registrar that lost the phone's binding (restarted, say) says so only in
// passing: a refresh answered without the phone's contact, or a request
// refused as "not registered". Without a keep-alive the phone would stay
// unreachable until its registration expires: register again at once (at
// most once per kBindingRenewalGapMs, whoever sends such answers).
void TLinphoneUserAgent::RenewLostBinding(const QString &sResponse)
{
    constexpr qint64 kBindingRenewalGapMs = 30000;
    if (m_pAccount == nullptr || !m_bRegistered || m_bUnregistering
        || !linphone_account_params_get_register_enabled(linphone_account_get_params(m_pAccount))
        || (m_BindingRenewal.isValid() && m_BindingRenewal.elapsed() < kBindingRenewalGapMs))
        return;
    const QString sContact =
        EngineAddressText(linphone_account_get_contact_address(m_pAccount)).section(QLatin1Char(';'), 0, 0);
    if (sContact.isEmpty() || !SaysBindingGone(sResponse, sContact))
        return;
    m_BindingRenewal.start();
    // Not from inside the engine's reading of the answer: after this iteration.
    QTimer::singleShot(0, this, [this]() {
        if (m_pAccount != nullptr) {
            m_bRegistering = true;
            linphone_account_refresh_register(m_pAccount);
            AdjustIterateInterval();
        }
    });
}
