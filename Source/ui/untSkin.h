// Pictures and style sheet of the active skin file (a compiled Qt resource).
#pragma once

#include <QBitmap>
#include <QPixmap>
#include <QSize>
#include <QString>

// Registers the skin file and applies its style sheet; false when the file
// cannot be used (the window then opens with Qt's own look).
bool ActivateSkin(const QString &sSkinDirectory, const QString &sSkinName);
// A named picture of the skin, size pixels on the screen: drawn from its
// vector source at the device pixel ratio dRatio (0: the highest of the
// application's screens), so that it is as sharp as the text beside it.
// Null when absent.
[[nodiscard]] QPixmap SkinPicture(const QString &sName, QSize size, qreal dRatio = 0);
// The part of a picture that is drawn (not see-through), in the picture's
// own coordinates whatever its device pixel ratio: a window's shape.
[[nodiscard]] QBitmap PictureShape(const QPixmap &picture);
