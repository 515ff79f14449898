// Texts that come from the network (a caller's display name, user part or
// number) are shown literally: never as markup.
#pragma once

#include <QString>
#include <QTextDocument>

// A tool tip shows rich text whenever its text looks like markup; such a
// text is handed over escaped, so the tip still shows the text itself.
[[nodiscard]] inline QString PlainToolTip(const QString &sText)
{
    if (!Qt::mightBeRichText(sText))
        return sText;
    return QStringLiteral("<p style='white-space:pre'>") + sText.toHtmlEscaped() + QStringLiteral("</p>");
}
