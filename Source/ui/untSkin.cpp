/*
 * Registers a compiled skin resource and applies its style sheet to the whole application;
 * SkinPicture draws SVG pictures from below the same :/skin/ path, so ActivateSkin comes first.
 */
#include "untSkin.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

bool ActivateSkin(const QString &sSkinDirectory, const QString &sSkinName)
{
    const QString sFile = sSkinDirectory + sSkinName + QStringLiteral(".asz");
    if (!QResource::registerResource(sFile))
        return false;
    QFile styleSheet(QStringLiteral(":/skin/") + sSkinName + QStringLiteral(".qss"));
    if (!styleSheet.open(QIODevice::ReadOnly))
        return false;
    if (auto *pApp = qobject_cast<QApplication *>(QApplication::instance()))
        pApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    return true;
}

QPixmap SkinPicture(const QString &sName, QSize size)
{
    QSvgRenderer renderer(QStringLiteral(":/skin/images/") + sName + QStringLiteral(".svg"));
    if (!renderer.isValid())
        return {};
    QPixmap picture(size);
    // A new QPixmap starts with undefined pixels, so it is cleared before the SVG is drawn on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}
