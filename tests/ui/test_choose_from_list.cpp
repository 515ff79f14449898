/*
 * Checks the list chooser and the message box on real Qt widgets. The layout test builds the
 * dialog without running it and recalculates its geometry from the font. The other tests call
 * functions that block until their dialog closes, so each queues a zero timer first; it fires
 * inside the dialog's own event loop, finds the active modal widget and plays the user. The
 * outcome is compared once the blocking call has returned.
 */
#include "untChooseFromList.h"
#include "untMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

class TestChooseFromList : public QObject {
    Q_OBJECT
private slots:
    void LayoutFollowsTheDialogFont()
    {
        // The caller owns the created dialog, hence the unique_ptr.
        std::unique_ptr<QDialog> pDialog(CreateChooseFromListDialog(
            QStringLiteral("Qel Phone"), QStringLiteral("ONDE ESTOU ?"),
            {QStringLiteral("Office"), QStringLiteral("Home")}));
        const QFontMetrics metrics(pDialog->font());
        // Mean width of the 52 letters, cut to a whole number by the integer division.
        const int nAverage = metrics.horizontalAdvance(
                                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
        // Rounds a * b / c to the nearest whole number, halves away from zero. With an average
        // width of 7, a width of 200 gives 350 and an offset of 10 gives 17.5, so 18.
        auto mulDiv = [](int a, int b, int c) { return static_cast<int>(std::lround(double(a) * b / c)); };

        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Qel Phone"));
        QCOMPARE(pDialog->width(), mulDiv(200, nAverage, 4));
        auto *pLabel = pDialog->findChild<QLabel *>();
        auto *pList = pDialog->findChild<QComboBox *>();
        auto *pOk = pDialog->findChild<QPushButton *>();
        QVERIFY(pLabel && pList && pOk);
        QCOMPARE(pLabel->text(), QStringLiteral("ONDE ESTOU ?"));
        QCOMPARE(pLabel->x(), mulDiv(10, nAverage, 4));
        QCOMPARE(pLabel->y(), mulDiv(10, metrics.height(), 8));
        QVERIFY(pLabel->wordWrap());
        QCOMPARE(pList->isEditable(), false);
        QCOMPARE(pList->count(), 2);
        QCOMPARE(pList->currentIndex(), 0);
        QCOMPARE(pList->x(), pLabel->x());
        // Measured from the label's real height, so a prompt that wraps pushes the list and the
        // button down.
        QCOMPARE(pList->y(), pLabel->y() + pLabel->height() + 5);
        QCOMPARE(pList->width(), mulDiv(180, nAverage, 4));
        QCOMPARE(pOk->text(), QStringLiteral("OK"));
        QVERIFY(pOk->isDefault());
        QCOMPARE(pOk->size(), QSize(75, 25));
        QCOMPARE(pOk->geometry().right(), pList->geometry().right());
        QCOMPARE(pOk->y(), pList->y() + pList->height() + 10);
    }

    void ResultIsTheChosenIndexOrMinusOne()
    {
        TChooseFromListDialog chooser;
        const QStringList vItems = {QStringLiteral("main.pbx"), QStringLiteral("alt.pbx")};

        QTimer::singleShot(0, this, [] {
            auto *pDialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(pDialog);
            // Row 1 and not the preselected row 0, so the result shows that the choice was read.
            pDialog->findChild<QComboBox *>()->setCurrentIndex(1);
            pDialog->findChild<QPushButton *>()->click();
        });
        QCOMPARE(chooser.ChooseFromList(QStringLiteral("t"), QStringLiteral("p"), vItems), 1);

        // Closed with the title bar's close button: no choice.
        QTimer::singleShot(0, this, [] {
            auto *pDialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(pDialog);
            // Row 1 is selected here too: the -1 below shows that closing discards a selection.
            pDialog->findChild<QComboBox *>()->setCurrentIndex(1);
            pDialog->reject();
        });
        QCOMPARE(chooser.ChooseFromList(QStringLiteral("t"), QStringLiteral("p"), vItems), -1);
    }

    // The phone's message box, a dialog too: settings values and peers'
    // texts reach it (0006, 1001) and are never read as markup.
    void MessageBoxShowsMarkupLiterally()
    {
        // The lambda writes to these by reference, which holds because Present blocks until the
        // box is closed.
        QString sShown;
        Qt::TextFormat tFormat = Qt::AutoText;
        QTimer::singleShot(0, this, [&] {
            auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(pBox);
            // The object name Qt itself gives to the text label of a QMessageBox.
            const auto *pLabel = pBox->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(pLabel);
            sShown = pLabel->text();
            tFormat = pLabel->textFormat();
            pBox->accept();
        });
        TQtMessagePresenter presenter;
        presenter.Present(MB_KIND_ERROR, QStringLiteral("Qel Phone"), QStringLiteral("<b>x</b>\r<img src=y>"));
        // The tags come through untouched, while the carriage return has become a line feed.
        QCOMPARE(sShown, QStringLiteral("<b>x</b>\n<img src=y>"));
        QCOMPARE(tFormat, Qt::PlainText);
    }
};

QTEST_MAIN(TestChooseFromList)
#include "test_choose_from_list.moc"
