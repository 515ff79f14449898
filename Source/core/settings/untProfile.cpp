#include "untProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray Trimmed(const char *pBegin, const char *pEnd)
{
    while (pBegin < pEnd && IsBlank(*pBegin))
        ++pBegin;
    while (pEnd > pBegin && IsBlank(pEnd[-1]))
        --pEnd;
    return QByteArray(pBegin, pEnd - pBegin);
}

bool SameName(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), a.size()) == 0;
}

// One line of the text, without its line end.
struct TLine {
    qsizetype nStart = 0;
    qsizetype nEnd = 0;      // end of the content (before "\r\n" or "\n")
    qsizetype nNext = 0;     // start of the next line
};

TLine LineAt(const QByteArray &baText, qsizetype nStart)
{
    TLine line;
    line.nStart = nStart;
    qsizetype nNewLine = baText.indexOf('\n', nStart);
    if (nNewLine < 0) {
        line.nEnd = baText.size();
        line.nNext = baText.size();
    } else {
        line.nEnd = nNewLine;
        line.nNext = nNewLine + 1;
    }
    if (line.nEnd > line.nStart && baText[line.nEnd - 1] == '\r')
        --line.nEnd;
    return line;
}

// The name of a section header line ("[name]"), or false.
bool SectionName(const char *pBegin, const char *pEnd, QByteArray &baName)
{
    QByteArray baLine = Trimmed(pBegin, pEnd);
    if (!baLine.startsWith('['))
        return false;
    qsizetype nClose = baLine.indexOf(']');
    if (nClose < 0)
        return false;
    baName = Trimmed(baLine.constData() + 1, baLine.constData() + nClose);
    return true;
}

// Where a section's lines lie: the header line, the last non-blank line in
// it, and the start of the next section.
struct TSectionSpan {
    bool bFound = false;
    qsizetype nHeaderStart = 0;
    qsizetype nBodyStart = 0;
    qsizetype nLastContentNext = 0;
    qsizetype nEnd = 0;
};

TSectionSpan FindSection(const QByteArray &baText, const QByteArray &baSection)
{
    TSectionSpan span;
    const char *pData = baText.constData();
    QByteArray baName;
    for (qsizetype nPos = 0; nPos < baText.size();) {
        TLine line = LineAt(baText, nPos);
        bool bHeader = SectionName(pData + line.nStart, pData + line.nEnd, baName);
        if (span.bFound && bHeader) {
            span.nEnd = line.nStart;
            return span;
        }
        if (span.bFound && !Trimmed(pData + line.nStart, pData + line.nEnd).isEmpty())
            span.nLastContentNext = line.nNext;
        if (!span.bFound && bHeader && SameName(baName, baSection)) {
            span.bFound = true;
            span.nHeaderStart = line.nStart;
            span.nBodyStart = line.nNext;
            span.nLastContentNext = line.nNext;
        }
        nPos = line.nNext;
    }
    span.nEnd = baText.size();
    return span;
}

// The key line inside [nFrom, nTo), as a line; nStart < 0 when absent.
TLine FindKeyLine(const QByteArray &baText, qsizetype nFrom, qsizetype nTo,
                  const QByteArray &baKey)
{
    const char *pData = baText.constData();
    for (qsizetype nPos = nFrom; nPos < nTo;) {
        TLine line = LineAt(baText, nPos);
        const char *pBegin = pData + line.nStart;
        const char *pEq = static_cast<const char *>(
            std::memchr(pBegin, '=', static_cast<size_t>(line.nEnd - line.nStart)));
        if (pEq != nullptr && SameName(Trimmed(pBegin, pEq), baKey))
            return line;
        nPos = line.nNext;
    }
    return TLine{-1, -1, -1};
}

QByteArray LineEnding(const QByteArray &baText)
{
    qsizetype nNewLine = baText.indexOf('\n');
    if (nNewLine > 0 && baText[nNewLine - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

// Values enclosed in a pair of matching quotes are read without them.
QByteArray Unquoted(QByteArray baValue)
{
    if (baValue.size() >= 2) {
        char cFirst = baValue.front();
        if ((cFirst == '"' || cFirst == '\'') && baValue.back() == cFirst)
            return baValue.mid(1, baValue.size() - 2);
    }
    return baValue;
}

}  // namespace

TIniText::TIniText(QByteArray baText) : m_baText(std::move(baText)) {}

bool TIniText::Find(const QByteArray &baSection, const QByteArray &baKey,
                    QByteArray &baValue) const
{
    TSectionSpan span = FindSection(m_baText, baSection);
    if (!span.bFound)
        return false;
    TLine line = FindKeyLine(m_baText, span.nBodyStart, span.nEnd, baKey);
    if (line.nStart < 0)
        return false;
    const char *pData = m_baText.constData();
    const char *pEq = static_cast<const char *>(std::memchr(
        pData + line.nStart, '=', static_cast<size_t>(line.nEnd - line.nStart)));
    baValue = Unquoted(Trimmed(pEq + 1, pData + line.nEnd));
    return true;
}

void TIniText::Set(const QByteArray &baSection, const QByteArray &baKey,
                   const QByteArray &baValue)
{
    const QByteArray baEol = LineEnding(m_baText);
    const QByteArray baKeyLine = baKey + '=' + baValue;
    TSectionSpan span = FindSection(m_baText, baSection);
    if (!span.bFound) {
        if (!m_baText.isEmpty() && !m_baText.endsWith('\n'))
            m_baText += baEol;
        m_baText += '[' + baSection + ']' + baEol + baKeyLine + baEol;
        return;
    }
    TLine line = FindKeyLine(m_baText, span.nBodyStart, span.nEnd, baKey);
    if (line.nStart >= 0) {
        m_baText.replace(line.nStart, line.nEnd - line.nStart, baKeyLine);
        return;
    }
    qsizetype nInsert = span.nLastContentNext;
    QByteArray baInsert = baKeyLine + baEol;
    if (nInsert > 0 && m_baText[nInsert - 1] != '\n')
        baInsert.prepend(baEol);  // the section's last line had no line end
    m_baText.insert(nInsert, baInsert);
}

bool TIniText::EraseSection(const QByteArray &baSection)
{
    // A hand-edited file may repeat a section: none of its copies stays.
    bool bErased = false;
    for (TSectionSpan span = FindSection(m_baText, baSection); span.bFound;
         span = FindSection(m_baText, baSection)) {
        m_baText.remove(span.nHeaderStart, span.nEnd - span.nHeaderStart);
        bErased = true;
    }
    return bErased;
}

std::vector<TIniLine> TIniText::Lines() const
{
    std::vector<TIniLine> vLines;
    const char *pData = m_baText.constData();
    TIniLine current;
    QByteArray baName;
    int nNumber = 0;
    for (qsizetype nPos = 0; nPos < m_baText.size();) {
        const TLine line = LineAt(m_baText, nPos);
        nPos = line.nNext;
        ++nNumber;
        const char *pBegin = pData + line.nStart;
        const char *pEnd = pData + line.nEnd;
        const QByteArray baText = Trimmed(pBegin, pEnd);
        if (baText.isEmpty() || baText.startsWith(';') || baText.startsWith('#'))
            continue;
        TIniLine entry = current;
        entry.nLine = nNumber;
        entry.baText = baText;
        entry.baKey.clear();
        entry.baValue.clear();
        if (SectionName(pBegin, pEnd, baName)) {
            entry.tKind = TIniLine::LINE_SECTION;
            entry.bInSection = true;
            entry.baSection = baName;
            current = entry;
        } else if (const char *pEq = static_cast<const char *>(
                       std::memchr(pBegin, '=', static_cast<size_t>(pEnd - pBegin)))) {
            entry.tKind = TIniLine::LINE_KEY;
            entry.baKey = Trimmed(pBegin, pEq);
            entry.baValue = Unquoted(Trimmed(pEq + 1, pEnd));
        } else {
            entry.tKind = TIniLine::LINE_OTHER;
        }
        vLines.push_back(entry);
    }
    return vLines;
}

TIniProfile::TIniProfile(QString sFileName) : m_sFileName(std::move(sFileName)) {}

TIniProfile::TFileState TIniProfile::FileState() const
{
    QFile file(m_sFileName);
    if (file.open(QIODevice::ReadOnly))
        return FILE_READABLE;
    // A dangling link reads as absent, as the desktop's profile calls did.
    return QFileInfo::exists(m_sFileName) ? FILE_UNREADABLE : FILE_ABSENT;
}

TIniText TIniProfile::Load() const
{
    QFile file(m_sFileName);
    if (file.open(QIODevice::ReadOnly)) {
        // The file holds the SIP password: a provisioned copy that others
        // may read is made owner-only as soon as it is read (best effort:
        // a file of another owner keeps its mode).
        constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            file.setPermissions(kOwnerOnly);
        return TIniText(file.readAll());
    }
    // Only a missing file is an empty one: a file we may not read is the
    // user's data all the same, and a write built on "empty" would lose it.
    if (QFileInfo::exists(m_sFileName))
        throw TProfileError("cannot read " + m_sFileName.toStdString() + ": "
                            + file.errorString().toStdString());
    return TIniText();
}

void TIniProfile::Store(const TIniText &text) const
{
    QSaveFile file(m_sFileName);
    // A folder that takes no new file (an administrator's read-only folder
    // holding a writable file) still lets the file itself be rewritten.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw TProfileError("cannot create " + m_sFileName.toStdString() + ": "
                            + file.errorString().toStdString());
    // The file holds the SIP password: owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray &baText = text.Text();
    if (file.write(baText) != baText.size() || !file.commit())
        throw TProfileError("cannot write " + m_sFileName.toStdString() + ": "
                            + file.errorString().toStdString());
}

QString TIniProfile::ReadString(const QString &sSection, const QString &sKey,
                                const QString &sDefault)
{
    QByteArray baValue;
    const TIniText text = m_nBatchDepth > 0 ? m_BatchText : Load();
    if (!text.Find(sSection.toUtf8(), sKey.toUtf8(), baValue))
        return sDefault;
    return QString::fromUtf8(baValue);
}

void TIniProfile::WriteString(const QString &sSection, const QString &sKey,
                              const QString &sValue)
{
    if (m_nBatchDepth > 0) {
        m_BatchText.Set(sSection.toUtf8(), sKey.toUtf8(), sValue.toUtf8());
        m_bBatchDirty = true;
        return;
    }
    TIniText text = Load();
    text.Set(sSection.toUtf8(), sKey.toUtf8(), sValue.toUtf8());
    Store(text);
}

void TIniProfile::EraseSection(const QString &sSection)
{
    if (m_nBatchDepth > 0) {
        if (m_BatchText.EraseSection(sSection.toUtf8()))
            m_bBatchDirty = true;
        return;
    }
    TIniText text = Load();
    if (text.EraseSection(sSection.toUtf8()))
        Store(text);
}

void TIniProfile::BeginBatch()
{
    if (m_nBatchDepth == 0) {
        m_BatchText = Load();  // a file that cannot be read begins no batch
        m_bBatchDirty = false;
    }
    ++m_nBatchDepth;
}

void TIniProfile::EndBatch()
{
    if (m_nBatchDepth == 0 || --m_nBatchDepth > 0)
        return;
    if (m_bBatchDirty) {
        m_bBatchDirty = false;
        Store(m_BatchText);
    }
    m_BatchText = TIniText();
}
