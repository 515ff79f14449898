// A key drawn as a picture that swaps between its normal and pressed
// pictures as the pointer enters and leaves it, and reports a click.
#pragma once

#include <QLabel>
#include <QPixmap>

class TPictureKey : public QLabel {
    Q_OBJECT
public:
    explicit TPictureKey(QWidget *pParent = nullptr);

    void SetPictures(const QPixmap &normal, const QPixmap &pressed);
    // While false, entering and leaving keep the picture as it is.
    void SetPictureChangeAllowed(bool bAllowed) { m_bPictureChangeAllowed = bAllowed; }
    void ShowNormal();
    void ShowPressed();

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

private:
    QPixmap m_Normal;
    QPixmap m_Pressed;
    bool m_bPictureChangeAllowed = true;
};
