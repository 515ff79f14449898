/*
 * Decodes %XX escapes in a single left-to-right pass, so decoded bytes are not decoded again:
 * "%2541" becomes "%41".
 */
#include "untDialURL.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string DialArgumentOfURL(const std::string &sURL)
{
    std::string sResult = "dial_string=";
    for (std::size_t i = 0; i < sURL.size(); ++i) {
        if (sURL[i] == '%' && i + 2 < sURL.size()) {
            const int nHigh = HexValue(sURL[i + 1]);
            const int nLow = HexValue(sURL[i + 2]);
            const int nByte = nHigh * 16 + nLow;
            // Both digits are tested besides the sum, since a bad one can still give a plausible
            // byte: "%1G" makes 16 - 1 = 15.
            if (nHigh >= 0 && nLow >= 0 && nByte != 0) {
                sResult += static_cast<char>(nByte);
                i += 2;
                continue;
            }
        }
        sResult += sURL[i];
    }
    return sResult;
}
