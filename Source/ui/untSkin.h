// Pictures and style sheet of the active skin file (a compiled Qt resource).
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Registers the skin file and applies its style sheet; false when the file
// cannot be used (the window then opens with Qt's own look).
bool ActivateSkin(const QString &sSkinDirectory, const QString &sSkinName);
// A named picture of the skin drawn at the given size; null when absent.
[[nodiscard]] QPixmap SkinPicture(const QString &sName, QSize size);
