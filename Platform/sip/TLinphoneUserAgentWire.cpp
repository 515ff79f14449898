// TLinphoneUserAgent, what only the wire shows: the engine's record of each
// received datagram gives the SDP seen, where an INVITE came from, an ACK's
// arrival, NOTIFY requests as received, and answers the engine would not
// act on (an answer crossing a CANCEL, a registrar that lost the binding).
#include "TLinphoneEngineText.h"
#include "TLinphoneUserAgent.h"
#include "TSipSourceBook.h"

#include <QDateTime>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

namespace {

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void TLinphoneUserAgent::HandleWireMessage(const TWireMessage &message)
{
    const QString &sText = message.sText;
    const QString sCallId = HeaderValue(sText, QStringLiteral("Call-ID"));
    const QString sBody = Body(sText);
    const bool bEngineCall =
        m_pCore != nullptr && !sCallId.isEmpty()
        && linphone_core_get_call_by_callid(m_pCore, sCallId.toUtf8().constData()) != nullptr;
    if (sBody.contains(QStringLiteral("m=audio")))
        KeepRemoteSdp(sCallId, sBody, bEngineCall);

    // The record names the channel's peer as it was opened (a host name for
    // the registrar): where a request came from is the intake's reading of
    // its datagram.
    if (IsRequest(sText, "INVITE")) {
        m_vInviteSource.insert(sCallId, SipSourceBook().SourceOf(sCallId, TopViaBranch(sText)));
        return;
    }
    if (IsRequest(sText, "ACK")) {
        if (m_pCall != nullptr && sCallId == CallId(m_pCall))
            m_bCallAcknowledged = true;
        return;
    }
    if (IsRequest(sText, "NOTIFY")) {
        HandleWireNotify(sText, sCallId, sBody, bEngineCall);
        return;
    }
    HandleWireResponse(sText, sCallId);
}

// Kept per call only for the engine's calls; an offer that comes before its
// call exists (an INVITE) waits a transaction's life.
void TLinphoneUserAgent::KeepRemoteSdp(const QString &sCallId, const QString &sBody, bool bEngineCall)
{
    if (auto audio = ParseSdpAudio(sBody)) {
        if (bEngineCall)
            m_vRemoteSdp.insert(sCallId, *audio);
        else
            m_vOfferedSdp.Insert(sCallId, *audio, NowMs());
    }
}

// A NOTIFY once per transaction: a transfer's progress is kept for its
// call; any other is the phone's, with a voice-mail summary read out.
void TLinphoneUserAgent::HandleWireNotify(const QString &sText, const QString &sCallId, const QString &sBody,
                                          bool bEngineCall)
{
    const QString sBranch = TopViaBranch(sText);
    if (!sBranch.isEmpty()) {
        const qint64 nNowMs = NowMs();
        if (m_vSeenNotifyBranches.Contains(sBranch, nNowMs))
            return;  // a retransmission
        m_vSeenNotifyBranches.Insert(sBranch, true, nNowMs);
    }
    const QString sEvent =
        HeaderValue(sText, QStringLiteral("Event")).section(QLatin1Char(';'), 0, 0).trimmed();
    if (sEvent.compare(QLatin1String("refer"), Qt::CaseInsensitive) == 0)
        NoteTransferProgress(sBody);
    // A NOTIFY of one of the engine's calls (a transfer's progress) is
    // that call's business, never a request to the phone.
    if (bEngineCall)
        return;
    const QString sSource = SipSourceBook().SourceOf(sCallId, sBranch);
    Raise([sText, sSource](ISIPUserAgentEvents &e) { e.OnMsgNOTIFY(sText, sSource); });
    if (sEvent.compare(QLatin1String("message-summary"), Qt::CaseInsensitive) == 0) {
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

void TLinphoneUserAgent::HandleWireResponse(const QString &sText, const QString &sCallId)
{
    const int nStatus = StatusCode(sText);
    if (nStatus >= 200 && nStatus < 300 && !m_sCancelledCallId.isEmpty() && sCallId == m_sCancelledCallId)
        AcknowledgeCrossingAnswer(sText);
    if (nStatus >= 200)
        RenewLostBinding(sText);
    // Provisional answers to our INVITE, with their exact code (a 183
    // without SDP looks like a 180 to the engine).
    if ((nStatus == 180 || nStatus == 183) && m_eLine == TLineState::SettingUp && sCallId == CallId(m_pCall)
        && HeaderValue(sText, QStringLiteral("CSeq")).endsWith(QStringLiteral("INVITE"))) {
        const QString sReason = ReasonPhrase(sText);
        Raise([nStatus, sReason](ISIPUserAgentEvents &e) { e.OnProvisionalResponse(0, nStatus, sReason); });
    }
}

// The callee answered a call the phone had just cancelled: the answer and
// the CANCEL crossed. The engine (as Debian builds it) neither acknowledges
// such an answer nor keeps the call; it only sends a BYE, so the callee
// repeats its answer for half a minute and refuses the BYE. The answer is
// acknowledged here, as it arrives and so before that BYE, and again for
// each repetition, as RFC 3261 asks of the caller.
void TLinphoneUserAgent::AcknowledgeCrossingAnswer(const QString &sAnswer)
{
    const int nSocket = m_Intake.Socket();
    const auto ack = AckForAnswer(sAnswer, QStringLiteral("z9hG4bK-qel-ack-")
                                               + QString::number(QDateTime::currentMSecsSinceEpoch(), 36));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only a numeric next hop: the GUI thread never waits for a name look-up.
    if (nSocket < 0 || !ack || ::inet_pton(AF_INET, ack->sHost.toLatin1().constData(), &address.sin_addr) != 1)
        return;
    address.sin_port = htons(static_cast<uint16_t>(ack->nPort));
    const QByteArray baAck = ack->sText.toUtf8();
    ::sendto(nSocket, baAck.constData(), static_cast<size_t>(baAck.size()), MSG_DONTWAIT,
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
