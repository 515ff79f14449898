// Texts that come from the network (a caller's display name, user part or
// number) are shown literally: never as markup.
#pragma once

#include <QString>

// A tool tip shows rich text whenever its text looks like markup; this
// form always shows the text itself, blanks included.
[[nodiscard]] inline QString PlainToolTip(const QString &sText)
{
    if (sText.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre'>") + sText.toHtmlEscaped() + QStringLiteral("</p>");
}
