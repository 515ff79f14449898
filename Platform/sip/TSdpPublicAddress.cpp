/*
 * Puts the public address into the SDP of one SIP datagram. The body is rewritten first, because
 * the header needs its new size, and the two are then joined again around the blank line. Lines
 * are split at LF only, so a CR stays at the end of its line and has to be kept by each
 * replacement.
 */
#include "TSdpPublicAddress.h"

#include <QList>

namespace {

constexpr QByteArrayView kHeadEnd("\r\n\r\n");
// The space at the end is part of the prefix: what follows it, up to the line end, is taken as the
// address.
constexpr QByteArrayView kConnection("c=IN IP4 ");

// Content-Length, or its compact form, at the start of a header line.
bool IsContentLength(QByteArrayView line)
{
    const qsizetype nColon = line.indexOf(':');
    if (nColon < 0)
        return false;
    // Trimmed, since a header name may have spaces before its colon.
    const QByteArray baName = line.first(nColon).trimmed().toByteArray().toLower();
    return baName == "content-length" || baName == "l";
}

}  // namespace

QByteArray WithPublicMediaAddress(QByteArrayView datagram, const QString &sPublic,
                                  const std::function<bool(const QString &)> &bIsOwnAddress)
{
    if (sPublic.isEmpty())
        return {};
    const qsizetype nHeadEnd = datagram.indexOf(kHeadEnd);
    if (nHeadEnd < 0)
        return {};
    const QByteArrayView head = datagram.first(nHeadEnd);
    const QByteArrayView body = datagram.sliced(nHeadEnd + kHeadEnd.size());
    if (!body.startsWith("v=0") || body.contains(QByteArrayView("\na=candidate:")))
        return {};

    QList<QByteArray> vLines = body.toByteArray().split('\n');
    bool bChanged = false;
    // No stop at the first match: an SDP may have one such line for the session and more for its
    // media.
    for (QByteArray &baLine : vLines) {
        if (!baLine.startsWith(kConnection))
            continue;
        const bool bCr = baLine.endsWith('\r');
        const QByteArray baAddress = baLine.sliced(kConnection.size(), baLine.size() - kConnection.size() - (bCr ? 1 : 0));
        if (!bIsOwnAddress(QString::fromLatin1(baAddress)))
            continue;
        baLine = kConnection.toByteArray() + sPublic.toLatin1() + (bCr ? "\r" : "");
        bChanged = true;
    }
    if (!bChanged)
        return {};
    const QByteArray baBody = vLines.join('\n');

    QList<QByteArray> vHeaders = head.toByteArray().split('\n');
    bool bLength = false;
    for (QByteArray &baHeader : vHeaders) {
        if (!IsContentLength(baHeader))
            continue;
        const bool bCr = baHeader.endsWith('\r');
        // Counted in bytes of the new body: an address one character longer in two lines turns 200
        // into 202.
        baHeader = baHeader.first(baHeader.indexOf(':') + 1) + ' ' + QByteArray::number(baBody.size())
                   + (bCr ? "\r" : "");
        bLength = true;
    }
    if (!bLength)
        return {};  // a body whose length only the datagram's end tells: left as the engine made it
    return vHeaders.join('\n') + kHeadEnd.toByteArray() + baBody;
}
