/*
 * Registers a skin file with Qt, applies its style sheet, and draws pictures and window masks.
 * ActivateSkin comes first, because SkinPicture looks its vector images up under the same :/skin/
 * resource tree.
 */
#include "untSkin.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtMath>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

bool ActivateSkin(const QString &sSkinDirectory, const QString &sSkinName)
{
    const QString sFile = sSkinDirectory + sSkinName + QStringLiteral(".asz");
    if (!QResource::registerResource(sFile))
        return false;
    // The style sheet is itself inside the resource, so it can be opened only after the
    // registration.
    QFile styleSheet(QStringLiteral(":/skin/") + sSkinName + QStringLiteral(".qss"));
    if (!styleSheet.open(QIODevice::ReadOnly))
        return false;
    if (auto *pApp = qobject_cast<QApplication *>(QApplication::instance()))
        pApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    return true;
}

QPixmap SkinPicture(const QString &sName, QSize size, qreal dRatio)
{
    QSvgRenderer renderer(QStringLiteral(":/skin/images/") + sName + QStringLiteral(".svg"));
    if (!renderer.isValid())
        return {};
    if (dRatio <= 0)
        dRatio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // Rounded up so that a fractional ratio cuts no edge: 12 x 514 at 1.25 becomes 15 x 643
    // pixels.
    QPixmap picture(QSize(qCeil(size.width() * dRatio), qCeil(size.height() * dRatio)));
    picture.setDevicePixelRatio(dRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The ratio set above makes the painter count in logical units, so the target is size, not the
    // pixel size.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

QBitmap PictureShape(const QPixmap &picture)
{
    // A window's shape is in its own pixels: one sample of the picture each.
    const QSize logical = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
    QImage image = picture.toImage().scaled(logical, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(1.0);
    return QBitmap::fromImage(image.createAlphaMask());
}
