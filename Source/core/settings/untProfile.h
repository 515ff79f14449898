// The settings file's INI layer: per-key reads and writes with the
// semantics desktop users' files were written with — sections and keys
// matched without regard to case, a new key at the end of its section, a
// new section at the end of the file. Every write replaces the file
// atomically (temporary file in the same folder, flushed, renamed), so a
// crash can never leave a torn file; only where the folder takes no new
// file is the file rewritten in place. A file that exists but cannot be
// read is never written over.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class TProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IProfile {
public:
    virtual ~IProfile() = default;
    // The key's raw value, or sDefault when the file, section or key is absent.
    // Throws TProfileError when the file exists but cannot be read.
    [[nodiscard]] virtual QString ReadString(const QString &sSection, const QString &sKey,
                                             const QString &sDefault) = 0;
    // Writes the key, creating file, section and key as needed. Throws
    // TProfileError when the file cannot be read or written.
    virtual void WriteString(const QString &sSection, const QString &sKey,
                             const QString &sValue) = 0;
    // Removes the section with all its keys; nothing when it is absent.
    // Throws as WriteString.
    virtual void EraseSection(const QString &sSection) = 0;
    // Between BeginBatch and EndBatch writes collect in memory and EndBatch
    // replaces the file once; the result is byte-for-byte what the same
    // writes give one by one. EndBatch throws TProfileError on failure.
    virtual void BeginBatch() = 0;
    virtual void EndBatch() = 0;
};

// A line of an INI text that carries something, as the reader sees it.
struct TIniLine {
    enum TKind {
        LINE_SECTION,  // a section header
        LINE_KEY,      // key = value; baValue as ReadString gives it
        LINE_OTHER     // neither: the reader passes over it
    };
    TKind tKind = LINE_OTHER;
    int nLine = 0;            // from 1
    bool bInSection = false;  // false for a line before the first header
    QByteArray baSection;     // the section the line belongs to (or opens)
    QByteArray baKey;
    QByteArray baValue;
    QByteArray baText;        // the whole line, trimmed
};

// INI text held in memory: the parsing and editing rules, no file access.
class TIniText {
public:
    TIniText() = default;
    explicit TIniText(QByteArray baText);

    [[nodiscard]] bool Find(const QByteArray &baSection, const QByteArray &baKey,
                            QByteArray &baValue) const;
    void Set(const QByteArray &baSection, const QByteArray &baKey, const QByteArray &baValue);
    // Removes every copy of the section; false when there was none.
    bool EraseSection(const QByteArray &baSection);
    // Every header, key line and stray line in order; blank lines and
    // comments (first character ';' or '#') are left out.
    [[nodiscard]] std::vector<TIniLine> Lines() const;
    [[nodiscard]] const QByteArray &Text() const { return m_baText; }

private:
    QByteArray m_baText;
};

class TIniProfile final : public IProfile {
public:
    explicit TIniProfile(QString sFileName);

    [[nodiscard]] QString ReadString(const QString &sSection, const QString &sKey,
                                     const QString &sDefault) override;
    void WriteString(const QString &sSection, const QString &sKey,
                     const QString &sValue) override;
    void EraseSection(const QString &sSection) override;
    void BeginBatch() override;
    void EndBatch() override;

    [[nodiscard]] const QString &FileName() const { return m_sFileName; }

    // What is at the file's place: nothing, a readable file, or something
    // that cannot be read (no permission, a folder, ...).
    enum TFileState { FILE_ABSENT, FILE_READABLE, FILE_UNREADABLE };
    [[nodiscard]] TFileState FileState() const;

private:
    [[nodiscard]] TIniText Load() const;
    void Store(const TIniText &text) const;

    QString m_sFileName;
    int m_nBatchDepth = 0;
    bool m_bBatchDirty = false;
    TIniText m_BatchText;
};
