// The desktop's tel: and callto: links, turned into the phone's argument
// form. Plain C++: the launcher that does it starts before anything else.
#pragma once

#include <string>

// "dial_string=" + the URL with its %XX escapes decoded (browsers send
// "tel:+55%20(21)..." for a number written with spaces; the escape's
// digits must not end up in the number). A "%00" or a broken escape stays
// as written.
[[nodiscard]] std::string DialArgumentOfURL(const std::string &sURL);
