// The narrow tab at the main window's left edge; a click on it slides the
// call-history panel out, or back in.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class TfrmSlideFormLeft;

class TfrmSlideFormLeftLug : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kPictureSize{12, 514};

    // pOwner is the main window: the lug stays above it, off the taskbar.
    // Where the picture is see-through, so is the window.
    TfrmSlideFormLeftLug(QWidget *pOwner, const QPixmap &picture);

    void SetPanel(TfrmSlideFormLeft *pPanel) { m_pPanel = pPanel; }
    // Opens the panel when it is closed, closes it when it is open.
    void imgBackGroundClick();

    [[nodiscard]] QLabel *imgBackGround() const { return m_pimgBackGround; }

protected:
    void closeEvent(QCloseEvent *pEvent) override;

private:
    QLabel *m_pimgBackGround = nullptr;  // a picture key
    QPointer<TfrmSlideFormLeft> m_pPanel;
};
