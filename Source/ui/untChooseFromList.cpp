/*
 * Asks the user to pick one entry of a list in a modal dialog and returns its index, or -1 for
 * none. The dialog is laid out by hand from the size of its font, each control placed below the
 * one before.
 */
#include "untChooseFromList.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <memory>

namespace {

// Multiply, then divide rounding to the nearest integer.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    // The product is formed as a double, so it cannot overflow an int; 10 * 7 / 4 = 17.5 gives 18.
    return static_cast<int>(std::lround(static_cast<double>(nNumber) * nNumerator / nDenominator));
}

}  // namespace

QDialog *CreateChooseFromListDialog(const QString &sCaption, const QString &sPrompt,
                                    const QStringList &vItems)
{
    auto *pDialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                             | Qt::MSWindowsFixedSizeDialogHint);
    pDialog->setWindowTitle(sCaption);

    const QFontMetrics metrics(pDialog->font());
    const QString sAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int nAverageWidth = metrics.horizontalAdvance(sAlphabet) / 52;
    const int nCharHeight = metrics.height();

    auto *pLabel = new QLabel(sPrompt, pDialog);
    pLabel->setWordWrap(true);
    // Widths count in quarters of the average character width, offsets down in eighths of its
    // height: a font 6 wide and 16 high gives a left margin of 15 and a top of 20.
    const int nLeft = MulDiv(10, nAverageWidth, 4);
    const int nContentWidth = MulDiv(180, nAverageWidth, 4);
    pLabel->setMaximumWidth(nContentWidth);
    pLabel->setFixedWidth(nContentWidth);
    // With the width fixed first, this sets the height that the wrapped prompt needs, and the list
    // is placed by it.
    pLabel->adjustSize();
    pLabel->move(nLeft, MulDiv(10, nCharHeight, 8));

    auto *pList = new QComboBox(pDialog);
    pList->setEditable(false);
    pList->addItems(vItems);
    pList->setCurrentIndex(vItems.isEmpty() ? -1 : 0);
    pList->setGeometry(nLeft, pLabel->y() + pLabel->height() + 5, nContentWidth,
                       pList->sizeHint().height());

    auto *pOk = new QPushButton(QStringLiteral("OK"), pDialog);
    pOk->setDefault(true);
    pOk->setGeometry(pList->x() + pList->width() - 75, pList->y() + pList->height() + 10, 75, 25);
    QObject::connect(pOk, &QPushButton::clicked, pDialog, &QDialog::accept);

    pDialog->setFixedSize(MulDiv(200, nAverageWidth, 4), 130);
    if (const QScreen *pScreen = QGuiApplication::primaryScreen()) {
        const QRect area = pScreen->availableGeometry();
        pDialog->move(area.center() - QPoint(pDialog->width() / 2, pDialog->height() / 2));
    }
    return pDialog;
}

int TChooseFromListDialog::ChooseFromList(const QString &sCaption, const QString &sPrompt,
                                          const QStringList &vItems)
{
    try {
        std::unique_ptr<QDialog> pDialog(CreateChooseFromListDialog(sCaption, sPrompt, vItems));
        if (pDialog->exec() != QDialog::Accepted)
            return -1;
        // For an empty list this is -1 even after OK, the same as a cancel.
        return pDialog->findChild<QComboBox *>()->currentIndex();
    } catch (...) {
        return -1;
    }
}
