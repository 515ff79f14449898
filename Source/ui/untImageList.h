// Image lists: each holds named pictures of one size, taken from the skin.
// A key shows a picture by list and index.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class TImageList {
public:
    TImageList(QString sName, QSize size, QStringList vPictureNames);

    [[nodiscard]] const QString &Name() const { return m_sName; }
    [[nodiscard]] QSize Size() const { return m_Size; }
    [[nodiscard]] int Count() const { return static_cast<int>(m_vNames.size()); }
    // The picture's name; empty for an unused index.
    [[nodiscard]] QString PictureName(int nIndex) const;
    [[nodiscard]] int IndexOf(const QString &sPictureName) const;
    // The picture drawn at the list's size; null when the index is out of
    // range, unused, or its artwork is missing.
    [[nodiscard]] QPixmap Picture(int nIndex) const;

private:
    QString m_sName;
    QSize m_Size;
    QStringList m_vNames;
    mutable std::vector<QPixmap> m_vCache;
};

// Every list of the main window, under the names the keys use.
struct TImageLists {
    TImageLists();

    TImageList imlImages98x55, imlImages96x55, imlImages99x55;
    TImageList imlImages98x54, imlImages96x54, imlImages99x54;
    TImageList imlImages98x56, imlImages96x56, imlImages99x56;
    TImageList imlImages42x42, imlImages31x12, imlImages32x12;
    TImageList imlImages190x24, imlImages90x35;
    TImageList imlImages26x26, imlImages20x20, imlImages12x12;
    TImageList imlImages16x16, imlImages60x60;

    [[nodiscard]] std::vector<const TImageList *> All() const;
};
