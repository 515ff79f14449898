/*
 * Serves fixed-size skin pictures by index, drawing each one on first request and keeping it for
 * later calls. The order of names given to a list's constructor fixes the indexes, so moving a
 * name changes what an index shows. Picture checks the index through PictureName, then fills the
 * cache slot at that same index. TImageLists builds the whole set, mostly from normal and pressed
 * pairs.
 */
#include "untImageList.h"

#include "untSkin.h"

// The cache is sized from m_vNames, not from the parameter, which has already been moved from.
// This relies on m_vNames being declared before m_vCache.
TImageList::TImageList(QString sName, QSize size, QStringList vPictureNames)
    : m_sName(std::move(sName)), m_Size(size), m_vNames(std::move(vPictureNames)),
      m_vCache(static_cast<std::size_t>(m_vNames.size()))
{
}

QString TImageList::PictureName(int nIndex) const
{
    return nIndex >= 0 && nIndex < Count() ? m_vNames[nIndex] : QString();
}

int TImageList::IndexOf(const QString &sPictureName) const
{
    // Unused slots hold empty names, so a plain search for an empty name in imlImages60x60 would
    // return 0; the check gives -1 instead.
    return sPictureName.isEmpty() ? -1 : static_cast<int>(m_vNames.indexOf(sPictureName));
}

// Const, yet it writes the mutable cache without a lock, so calls must not overlap across threads.
QPixmap TImageList::Picture(int nIndex) const
{
    const QString sName = PictureName(nIndex);
    if (sName.isEmpty())
        return {};
    // A reference, so that the assignment below fills the slot itself. The name check has already
    // ruled out a negative or too large index.
    QPixmap &cached = m_vCache[static_cast<std::size_t>(nIndex)];
    // A null result looks the same as an unfilled slot, so a picture that could not be drawn is
    // asked for again on the next call.
    if (cached.isNull())
        cached = SkinPicture(sName, m_Size);
    return cached;
}

namespace {
// Key k gets index 2k for normal and 2k + 1 for pressed: in imlImages98x54, imgD7 is 2 and 3.
QStringList PressedPairs(std::initializer_list<const char *> vKeys)
{
    QStringList vNames;
    for (const char *pKey : vKeys)
        vNames << QLatin1String(pKey) + QStringLiteral("-Normal")
               << QLatin1String(pKey) + QStringLiteral("-Pressed");
    return vNames;
}
}  // namespace

// Names appended after the pairs shift what follows: in imlImages26x26 five pairs take 0 to 9,
// Abort is 10, Send 11, and imgConference starts at 12.
TImageLists::TImageLists()
    : imlImages98x55("imlImages98x55", {98, 55}, PressedPairs({"imgD1"})),
      imlImages96x55("imlImages96x55", {96, 55}, PressedPairs({"imgD2"})),
      imlImages99x55("imlImages99x55", {99, 55}, PressedPairs({"imgD3"})),
      imlImages98x54("imlImages98x54", {98, 54}, PressedPairs({"imgD4", "imgD7", "imgDStar"})),
      imlImages96x54("imlImages96x54", {96, 54}, PressedPairs({"imgD0", "imgD5", "imgD8"})),
      imlImages99x54("imlImages99x54", {99, 54}, PressedPairs({"imgD6", "imgD9", "imgDPoundKey"})),
      imlImages98x56("imlImages98x56", {98, 56},
                     PressedPairs({"imgCallHist"}) << QStringLiteral("imgCallHist-Disabled")),
      imlImages96x56("imlImages96x56", {96, 56}, PressedPairs({"imgDilal", "imgHangup"})),
      imlImages99x56("imlImages99x56", {99, 56}, PressedPairs({"imgClear"})),
      imlImages42x42("imlImages42x42", {42, 42}, PressedPairs({"imgConfig"})),
      imlImages31x12("imlImages31x12", {31, 12}, PressedPairs({"imgMinimize"})),
      imlImages32x12("imlImages32x12", {32, 12}, PressedPairs({"imgClose"})),
      imlImages190x24("imlImages190x24", {190, 24},
                      {QStringLiteral("imgAppName"), QStringLiteral("imgAppNameConfig")}),
      imlImages90x35("imlImages90x35", {90, 35}, {QStringLiteral("imgLogo")}),
      imlImages26x26("imlImages26x26", {26, 26},
                     PressedPairs({"imgAutoAnswer", "imgDoNotDisturb", "imgHold", "imgRecording",
                                   "imgCallTransfer"})
                         << QStringLiteral("imgCallTransfer-Abort") << QStringLiteral("imgCallTransfer-Send")
                         << PressedPairs({"imgConference", "imgVoiceMessage", "imgCallCapture"})),
      imlImages20x20("imlImages20x20", {20, 20},
                     {QStringLiteral("imgMicrophone"), QStringLiteral("imgMicrophone-Muted"),
                      QStringLiteral("imgVolume"), QStringLiteral("imgSpeaker-Muted")}),
      imlImages12x12("imlImages12x12", {12, 12}, {QStringLiteral("imgUp"), QStringLiteral("imgDown")}),
      imlImages16x16("imlImages16x16", {16, 16},
                     {QStringLiteral("call-dialed"), QStringLiteral("call-received"),
                      QStringLiteral("call-not-answered")}),
      // Pictures 0 to 6 of the history tool bar's list are not used.
      imlImages60x60("imlImages60x60", {60, 60},
                     {QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                      QStringLiteral("imgHistory")})
{
}

// The pointers refer to members of this object and must not outlive it. A new list has to be added
// here by hand.
std::vector<const TImageList *> TImageLists::All() const
{
    return {&imlImages98x55, &imlImages96x55, &imlImages99x55, &imlImages98x54, &imlImages96x54,
            &imlImages99x54, &imlImages98x56, &imlImages96x56, &imlImages99x56, &imlImages42x42,
            &imlImages31x12, &imlImages32x12, &imlImages190x24, &imlImages90x35, &imlImages26x26,
            &imlImages20x20, &imlImages12x12, &imlImages16x16, &imlImages60x60};
}
