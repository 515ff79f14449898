// The phone's answer to an OPTIONS request ("are you there, what do you
// support"), made without the engine. Proxies and monitors send OPTIONS
// often, scanners send them in floods; the engine's parser costs about a
// millisecond per message, so each one would take the GUI thread's time and
// delay the requests that matter. The answer is the engine's own: 200 with
// the request's Via, From, To (given a tag), Call-ID and CSeq.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Methods the phone takes (MESSAGE is refused: the phone has no chat).
inline constexpr const char *kAllowedMethods = "INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, REFER, NOTIFY, UPDATE";

// The 200 answer to baRequest when it is an OPTIONS request that passed
// CheckSipDatagram; nothing for any other message. sSourceIp and
// nSourcePort: where it came from, recorded in the top Via (received,
// rport) as the answer goes back there.
[[nodiscard]] std::optional<QByteArray> AnswerToOptions(QByteArrayView baRequest, const QByteArray &baSourceIp,
                                                        int nSourcePort);
