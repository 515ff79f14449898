// What a label or a tool tip puts on the screen: its text literally, or
// the text its markup renders to.
#pragma once

#include <QLabel>
#include <QTextDocument>

[[nodiscard]] inline QString ShownText(const QString &sText, Qt::TextFormat format)
{
    const bool bRich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(sText));
    if (!bRich)
        return sText;
    QTextDocument document;
    document.setHtml(sText);
    return document.toPlainText();
}

[[nodiscard]] inline QString ShownText(const QLabel *pLabel)
{
    return ShownText(pLabel->text(), pLabel->textFormat());
}

// Tool tips take their format from their text.
[[nodiscard]] inline QString ShownToolTip(const QString &sTip)
{
    return ShownText(sTip, Qt::AutoText);
}
