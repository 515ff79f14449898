// Reading SIP messages as they arrived on the wire. The engine's public
// interface hides what the phone needs from some of them (the whole text of
// a NOTIFY with repeated custom headers, the address a request came from,
// the exact provisional status code), so the component also reads the
// engine's record of every received datagram and takes these from there.
#pragma once

#include <QString>

#include <optional>

struct TWireMessage {
    QString sSourceAddress;  // "ip:port"
    QString sText;           // the whole message
};

// A received-datagram record of the SIP stack: "channel [0x..]: received [N]
// new bytes from [udp://1.2.3.4:5060]:" followed by a line break and the text.
[[nodiscard]] std::optional<TWireMessage> ParseReceivedRecord(const QString &sRecord);

// The first line of a message: "NOTIFY sip:..." or "SIP/2.0 180 Ringing".
[[nodiscard]] QString StartLine(const QString &sMessage);
[[nodiscard]] bool IsRequest(const QString &sMessage, const char *pMethod);
// Status code of a response, 0 for a request.
[[nodiscard]] int StatusCode(const QString &sMessage);
[[nodiscard]] QString ReasonPhrase(const QString &sMessage);
// First value of a header (case-insensitive name, compact forms for the
// usual ones), trimmed; empty when absent.
[[nodiscard]] QString HeaderValue(const QString &sMessage, const QString &sName);
[[nodiscard]] QString Body(const QString &sMessage);
// The branch parameter of the top Via: tells a retransmission from a new request.
[[nodiscard]] QString TopViaBranch(const QString &sMessage);

struct TMessageSummary {
    bool bWaiting = false;
    int nNew = 0;
    int nOld = 0;
    int nNewUrgent = 0;
    int nOldUrgent = 0;
    QString sAccount;
};
// A message-summary body (voice-mail waiting indication).
[[nodiscard]] TMessageSummary ParseMessageSummary(const QString &sBody);

struct TSdpAudio {
    QString sAddress;
    int nPort = 0;
};
// Connection address and port of the audio stream of an SDP body.
[[nodiscard]] std::optional<TSdpAudio> ParseSdpAudio(const QString &sBody);

// Status line of a message/sipfrag body ("SIP/2.0 486 Busy Here").
[[nodiscard]] int SipfragStatus(const QString &sBody, QString &sReason);

// A registrar's answer that shows it no longer holds the phone's binding: a
// 200 to a REGISTER whose Contact list lacks sOwnContact ("sip:user@host:port",
// the phone's contact without parameters), or a refusal of a request that
// names a missing registration ("403 Not Registered", "404 User not
// registered", ...). Meant for answers to registrations, not un-registrations.
[[nodiscard]] bool SaysBindingGone(const QString &sResponse, const QString &sOwnContact);

struct TAckForAnswer {
    QString sText;  // the request
    QString sHost;  // where it goes first: the first loose route, or the answer's Contact
    int nPort = 0;
};
// The ACK of a 2xx answer to an INVITE (RFC 3261 13.2.2.4): to the answer's
// Contact, through the route set that its Record-Route gives in reverse, with
// its From, To, Call-ID and the INVITE's sequence number, and a new top Via
// (sent-by as in the answer's Via, branch sBranch). None for another message,
// an answer without a Contact, or a strict route.
[[nodiscard]] std::optional<TAckForAnswer> AckForAnswer(const QString &sAnswer, const QString &sBranch);
