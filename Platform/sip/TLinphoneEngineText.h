// What the rooms of TLinphoneUserAgent share about the engine's C types: its
// texts and addresses as Qt strings, and the code and phrase of a failure.
#pragma once

#include <QString>

#include <linphone/core.h>

[[nodiscard]] inline QString EngineText(const char *pText)
{
    return pText ? QString::fromUtf8(pText) : QString();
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
