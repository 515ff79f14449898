// What the intake's datagram and connection paths share (TSipIntake.cpp,
// TSipStreamIntake.cpp).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sockaddr;
struct TSipMessage;

// "ip:port" of a socket address.
[[nodiscard]] QString AddressText(const sockaddr *pAddress);
// An answer to one of the phone's INVITEs comes from where that INVITE
// went (sSource "ip:port"); anything else passes.
[[nodiscard]] bool IsFromWhereTheInviteWent(const TSipMessage &message, const QString &sSource);
// Hands a message the engine is about to read to the running intake.
void NoteTakenIn(const TSipMessage &message, const QString &sSource);
void CountRefusedMessage();
// A message the engine sends, with the public media address in its SDP, or
// empty when it is to leave as the engine made it: see TSdpPublicAddress.h.
[[nodiscard]] QByteArray WithPublicMedia(QByteArrayView message);
// Connections are guarded (bOn) or not: see TSipIntake::AttachStreams.
void GuardStreams(bool bOn);
