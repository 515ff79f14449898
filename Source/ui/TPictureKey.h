// A key drawn as a picture of an image list. Entering it with the pointer
// shows its pressed picture and leaving it its normal one, as far as its
// picture rule allows; the keyboard runs the same two handlers. A click is
// reported only for a press and release of the left button inside the key.
// A double click is one click, except on a key that repeats (a keypad
// digit), where its second press counts again when the first was on the
// same key.
//
// To a screen reader every key is a button whose press runs the click; a
// switch (auto answer, mute, ...) also tells whether it is on. A key that
// the keyboard walks to shows the focus as hovering does, or, where its
// picture would not change, by a ring in the skin's focus colour.
#pragma once

#include "untDialRules.h"

#include <QColor>
#include <QLabel>

#include <functional>
#include <optional>

class TImageList;

class TPictureKey : public QLabel {
    Q_OBJECT
    // Set by the skin's style sheet (qproperty-focusColour).
    Q_PROPERTY(QColor focusColour READ FocusColour WRITE SetFocusColour)
public:
    explicit TPictureKey(QWidget *pParent = nullptr);

    // The list and the normal and pressed pictures; shows the normal one and
    // takes the list's size.
    void SetPictures(const TImageList &list, int nNormal, int nPressed);
    // The normal and pressed pictures may follow the phone (the dial key).
    void SetPicturePairSource(std::function<TPicturePair()> fnPair) { m_fnPair = std::move(fnPair); }
    // A key whose hover picture depends on the phone: the picture to show on
    // entering (true) or leaving (false), or nothing to keep the picture.
    void SetHoverSource(std::function<std::optional<int>(bool bEnter)> fnHover) { m_fnHover = std::move(fnHover); }
    // Whether entering and leaving may change the picture now.
    void SetPictureRule(std::function<bool()> fnMayChange) { m_fnMayChange = std::move(fnMayChange); }
    // A key whose second press of a double click is a click of its own.
    void SetRepeatsOnDoubleClick(bool bRepeats) { m_bRepeatsOnDoubleClick = bRepeats; }
    // Shows a picture of the key's list; a picture that fails is ignored.
    void ShowPicture(int nIndex);
    [[nodiscard]] int Picture() const { return m_nPicture; }
    [[nodiscard]] TPicturePair Pictures() const;

    // The mouse-enter and mouse-leave handlers.
    void MouseEnter();
    void MouseLeave();

    // A switch: whether it is on now. A screen reader reads it as checked.
    void SetCheckedSource(std::function<bool()> fnChecked);
    [[nodiscard]] std::optional<bool> Checked() const;
    // Tells a screen reader when the switch changed since it was last told.
    void ShowChecked();
    // The keyboard's focus came (bIn) or went.
    void KeyboardFocus(bool bIn);
    [[nodiscard]] bool ShowsFocusRing() const { return m_bFocusRing; }
    [[nodiscard]] QColor FocusColour() const { return m_FocusColour; }
    void SetFocusColour(const QColor &colour);

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent *pEvent) override;
    void leaveEvent(QEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    [[nodiscard]] bool MayChangePicture() const { return !m_fnMayChange || m_fnMayChange(); }

    const TImageList *m_pList = nullptr;
    TPicturePair m_Pair{0, 1};
    std::function<TPicturePair()> m_fnPair;
    std::function<bool()> m_fnMayChange;
    std::function<std::optional<int>(bool)> m_fnHover;
    std::function<bool()> m_fnChecked;
    bool m_bCheckedShown = false;  // what a screen reader was last told
    bool m_bFocusRing = false;
    QColor m_FocusColour{0x42, 0x85, 0xf4};
    int m_nPicture = -1;
    bool m_bPressedInside = false;
    bool m_bRepeatsOnDoubleClick = false;
};
