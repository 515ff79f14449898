#include "untSlideFormLug.h"

#include "TPictureKey.h"
#include "untSkin.h"
#include "untSlideForm.h"
#include "untTranslate.h"

#include <QBitmap>
#include <QCloseEvent>

TfrmSlideFormLeftLug::TfrmSlideFormLeftLug(QWidget *pOwner, const QPixmap &picture)
    : QWidget(pOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmSlideFormLeftLug"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kPictureSize);
    // A key to the mouse and to a screen reader alike; a double click opens
    // or closes the panel once, as one click does.
    auto *pKey = new TPictureKey(this);
    pKey->setObjectName(QStringLiteral("imgBackGround"));
    pKey->setGeometry(0, 0, kPictureSize.width(), kPictureSize.height());
    pKey->setPixmap(picture);
    pKey->setAccessibleName(Msg(TXT_HISTORY));
    connect(pKey, &TPictureKey::Clicked, this, &TfrmSlideFormLeftLug::imgBackGroundClick);
    m_pimgBackGround = pKey;
    if (!picture.isNull())
        setMask(PictureShape(picture));  // only the drawn tab shows
}

void TfrmSlideFormLeftLug::imgBackGroundClick()
{
    try {
        QWidget *pMain = parentWidget();
        if (m_pPanel == nullptr || pMain == nullptr)
            return;
        if (m_pPanel->PanelOpen()) {
            m_pPanel->SetPanelOpen(false);
            m_pPanel->hide();
            // The lug's right edge meets the main window's left edge: with the main window at x =
            // 300 and the lug 12 wide, it goes to 288. Opening uses the panel's x in the same way.
            move(pMain->x() - width(), y());
        } else {
            m_pPanel->SetPanelOpen(true);
            m_pPanel->show();
            move(m_pPanel->x() - width(), y());
            // Once the list has been laid out, later openings skip this step.
            if (!m_pPanel->ListLaidOut())
                m_pPanel->SetWindowLanguage();
        }
    } catch (...) {
        // the lug stays where it is
    }
}

void TfrmSlideFormLeftLug::closeEvent(QCloseEvent *pEvent)
{
    pEvent->ignore();  // the lug lives as long as the phone
}
