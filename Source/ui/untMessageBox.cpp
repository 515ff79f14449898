#include "untMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include <array>

namespace {

struct TBoxKind {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

constexpr std::array<TBoxKind, 6> kKinds = {{
    {QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
    {QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
    {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
    {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
    {QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
    {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
}};

int ButtonId(int nButton)
{
    switch (nButton) {
    case QMessageBox::Ok: return ID_OK;
    case QMessageBox::Cancel: return ID_CANCEL;
    case QMessageBox::Yes: return ID_YES;
    case QMessageBox::No: return ID_NO;
    default: return 0;
    }
}

}  // namespace

int TQtMessagePresenter::Present(int nKind, const QString &sCaption, const QString &sText)
{
    // The range check must precede the table access, and a QMessageBox cannot be built without a
    // QApplication.
    if (nKind < 0 || nKind >= static_cast<int>(kKinds.size()) || QApplication::instance() == nullptr)
        return 0;
    const TBoxKind &kind = kKinds[static_cast<std::size_t>(nKind)];
    // A single CR is the line break inside a box.
    QString sBody = sText;
    // The pair goes first; otherwise "a\r\nb" would end up with two line breaks.
    sBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(kind.icon, sCaption, QString(), kind.buttons, QApplication::activeWindow());
    // Texts carry values from the settings file and from peers: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(sBody);
    box.setDefaultButton(kind.defaultButton);
    // exec runs a nested event loop, so timers and other events still fire before it returns.
    return ButtonId(box.exec());
}
