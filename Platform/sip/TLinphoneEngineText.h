// What the rooms of TLinphoneUserAgent share about the engine's C types: its
// texts and addresses as Qt strings, and the code and phrase of a failure.
#pragma once

#include <QString>
#include <QStringDecoder>

#include <linphone/core.h>

// Texts from the network come in UTF-8 as SIP asks, but some peers still
// write Latin-1 ("Jos\xE9"): what is not valid UTF-8 is read as Latin-1, so
// that the caller's name shows as written rather than with a replacement
// character.
[[nodiscard]] inline QString EngineText(const char *pText)
{
    if (pText == nullptr)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString sText = utf8.decode(QByteArrayView(pText));
    return utf8.hasError() ? QString::fromLatin1(pText) : sText;
}

// The address as a URI, without display name.
[[nodiscard]] inline QString EngineAddressText(const LinphoneAddress *pAddress)
{
    if (pAddress == nullptr)
        return {};
    char *pText = linphone_address_as_string_uri_only(pAddress);
    QString sText = EngineText(pText);
    bctbx_free(pText);
    return sText;
}

struct TEngineError {
    int nCode = 0;  // the SIP status code, 0 when none came
    QString sReason;
};

[[nodiscard]] inline TEngineError EngineError(const LinphoneErrorInfo *pError)
{
    if (pError == nullptr)
        return {};
    return {linphone_error_info_get_protocol_code(pError),
            EngineText(linphone_error_info_get_phrase(pError))};
}
