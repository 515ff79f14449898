// The public address in the SDP the phone sends where the engine would put
// its private one.
//
// Behind a home router the engine names its own (private) address in an
// SDP without ICE: an answer to an offer without ICE (the engine ends its
// ICE session before gathering, so the STUN server is never asked for that
// call), and every offer after such an answer. It has no setting for a
// public address: its plain STUN test binds the call's RTP port a second
// time and fails, and its static NAT address is no longer read. The phone
// learns the router's public address by a STUN query of its own
// (TStunQuery) and, for a router that keeps the source port, the voice's
// public port is the RTP port the SDP already names: only the connection
// address changes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The datagram with each connection line (c=IN IP4) of its SDP that names
// an address of this machine (bIsOwnAddress) naming sPublic instead, and
// its Content-Length made to match; empty when nothing is to change: no SDP
// body, an SDP with ICE candidates (ICE chose its own default address), or
// no such line.
[[nodiscard]] QByteArray WithPublicMediaAddress(QByteArrayView datagram, const QString &sPublic,
                                                const std::function<bool(const QString &)> &bIsOwnAddress);
