/*
 * Converts a settings file between plain INI text and the encrypted form the phone loads, in both
 * directions, from the command line. RunSettingsTool picks the direction and calls
 * WriteSettingsFile or ReadSettingsFile, which report through a bool and an error text. Both first
 * learn the known sections and keys by running the phone's own loader against a recording profile,
 * then walk the lines of the input and collect faults. A single fault means no output at all. The
 * loader writes to the phone's global records, so each trial load runs under a guard that puts
 * them back.
 */
#include "untSettingsTool.h"

#include "untConfig.h"
#include "untProfile.h"
#include "untVariables.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// The passwords a printed file shows only on request.
struct TSecretKey {
    QLatin1String sSection;
    QLatin1String sKey;
};
constexpr std::array<TSecretKey, 2> kSecretKeys = {{
    {QLatin1String("SIP"), QLatin1String("SIPAuthPassword")},
    {QLatin1String("NETWORK"), QLatin1String("TURNPassword")},
}};

// The comparison minds case, so callers pass the spelling TKnownKeys returns, not the one typed in
// the file.
bool IsSecretKey(const QString &sSection, const QString &sKey)
{
    return std::any_of(kSecretKeys.begin(), kSecretKeys.end(),
                       [&](const TSecretKey &secret) { return sSection == secret.sSection && sKey == secret.sKey; });
}

// Faults found in a file, each with its line, told in the file's order.
class TFaults {
public:
    void Add(const QString &sFileName, int nLine, const QString &sText)
    {
        m_vFaults.emplace_back(nLine, sFileName + QLatin1Char(':') + QString::number(nLine)
                                          + QStringLiteral(": ") + sText);
    }
    [[nodiscard]] bool IsEmpty() const { return m_vFaults.empty(); }
    [[nodiscard]] QString Text()
    {
        // Faults arrive in two passes, unknown lines first and bad values after, so they are put
        // back into line order here. The stable sort keeps faults of the same line in the order
        // they were added.
        std::stable_sort(m_vFaults.begin(), m_vFaults.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList vLines;
        for (const auto &fault : m_vFaults)
            vLines << fault.second;
        return vLines.join(QLatin1Char('\n'));
    }

private:
    std::vector<std::pair<int, QString>> m_vFaults;
};

// The loader fills the phone's records; the tool leaves them as they were.
class TRecordsGuard {
public:
    // The records are copied before the load and put back by the destructor, so an early return or
    // an exception from the loader restores them too.
    TRecordsGuard()
        : m_Config(MyConfigInfo), m_Features(MyConfigFeaturesInfo), m_User(MyUserInfo),
          m_SIP(MyVaxSIPInfo), m_Window(MyWindowComponentInfo)
    {
    }
    ~TRecordsGuard()
    {
        MyConfigInfo = m_Config;
        MyConfigFeaturesInfo = m_Features;
        MyUserInfo = m_User;
        MyVaxSIPInfo = m_SIP;
        MyWindowComponentInfo = m_Window;
    }
    // A copied guard would put the same old records back a second time, at its own end, over
    // whatever was set in between.
    TRecordsGuard(const TRecordsGuard &) = delete;
    TRecordsGuard &operator=(const TRecordsGuard &) = delete;

private:
    TConfigInfo m_Config;
    TConfigFeaturesInfo m_Features;
    TUserInfo m_User;
    TVaxSIPInfo m_SIP;
    TWindowComponentInfo m_Window;
};

// An INI text in memory behind the profile interface.
class TTextProfile final : public IProfile {
public:
    explicit TTextProfile(TIniText text = {}) : m_Text(std::move(text)) {}
    QString ReadString(const QString &sSection, const QString &sKey, const QString &sDefault) override
    {
        QByteArray baValue;
        return m_Text.Find(sSection.toUtf8(), sKey.toUtf8(), baValue) ? QString::fromUtf8(baValue) : sDefault;
    }
    void WriteString(const QString &sSection, const QString &sKey, const QString &sValue) override
    {
        m_Text.Set(sSection.toUtf8(), sKey.toUtf8(), sValue.toUtf8());
    }
    void EraseSection(const QString &sSection) override { m_Text.EraseSection(sSection.toUtf8()); }
    // Each write already goes to the text in memory and there is no file to replace, so a batch
    // has nothing to collect.
    void BeginBatch() override {}
    void EndBatch() override {}
    [[nodiscard]] const TIniText &Text() const { return m_Text; }

private:
    TIniText m_Text;
};

// Answers every read with its default and notes it: the loader's reads are
// the sections and keys a settings file can hold. A history entry reads its
// start time only when it has a direction, so each is given one here.
class TCensusProfile final : public IProfile {
public:
    explicit TCensusProfile(TSettingsCipher &cipher) : m_Cipher(cipher) {}
    QString ReadString(const QString &sSection, const QString &sKey, const QString &sDefault) override
    {
        // Repeated reads are noted again; the maps in TKnownKeys::Build drop the duplicates.
        vKeys.emplace_back(sSection, sKey);
        // Stored values are encrypted, so the direction is handed out encrypted too, with the
        // cipher that Build also gives to the TSettingsFile doing the reading.
        if (sKey.compare(QLatin1String("CALLDIRECTION"), Qt::CaseInsensitive) == 0)
            return m_Cipher.EncryptSetting(QString::number(CALL_OUTGOING));
        return sDefault;
    }
    void WriteString(const QString &, const QString &, const QString &) override {}
    void EraseSection(const QString &) override {}
    void BeginBatch() override {}
    void EndBatch() override {}

    std::vector<std::pair<QString, QString>> vKeys;

private:
    TSettingsCipher &m_Cipher;
};

// Sections and keys are matched without regard to case, as the reader does.
QString Folded(const QByteArray &baName)
{
    return QString::fromUtf8(baName).toCaseFolded();
}

// Maps case-folded names to the spelling the loader uses. Build must have returned true before
// Section or Key is asked, since the maps are empty until then. A key is filed under
// "section\nkey"; a name taken from an INI line holds no line feed, so two different pairs cannot
// join to the same text.
class TKnownKeys {
public:
    bool Build()
    {
        // Declared before the load, because LoadSettings overwrites the global records with what
        // the census answers.
        TRecordsGuard guard;
        TSettingsCipher cipher;
        // The passphrase is arbitrary: this cipher has to read back just what the census encrypts
        // with it, and nothing it makes reaches a file.
        if (!cipher.CreateSettingsCipher(QStringLiteral("census")))
            return false;
        TCensusProfile census(cipher);
        TSettingsFile settings(census, cipher);
        try {
            if (!LoadSettings(settings))
                return false;
        } catch (...) {
            return false;
        }
        // emplace keeps the first entry, so when the loader asks for a name in two spellings the
        // first one is the one handed out.
        for (const auto &[sSection, sKey] : census.vKeys) {
            m_Sections.emplace(sSection.toCaseFolded(), sSection);
            m_Keys.emplace(sSection.toCaseFolded() + QLatin1Char('\n') + sKey.toCaseFolded(), sKey);
        }
        // A census without keys counts as a failure; otherwise each line of a good file would be
        // reported as unknown.
        return !m_Keys.empty();
    }
    // The section's name as the phone writes it, or nothing.
    [[nodiscard]] std::optional<QString> Section(const QByteArray &baSection) const
    {
        const auto it = m_Sections.find(Folded(baSection));
        return it == m_Sections.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // The section is part of the lookup, so a key known in one section is still unknown in
    // another.
    [[nodiscard]] std::optional<QString> Key(const QByteArray &baSection, const QByteArray &baKey) const
    {
        const auto it = m_Keys.find(Folded(baSection) + QLatin1Char('\n') + Folded(baKey));
        return it == m_Keys.end() ? std::nullopt : std::optional<QString>(it->second);
    }

private:
    std::map<QString, QString> m_Sections;
    std::map<QString, QString> m_Keys;
};

bool ReadWholeFile(const QString &sFileName, QByteArray &baText, QString &sError)
{
    QFile file(sFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        sError = QStringLiteral("cannot read %1: %2").arg(sFileName, file.errorString());
        return false;
    }
    baText = file.readAll();
    // readAll returns what it got before a read error, so the error state is what tells a cut-off
    // text from a whole one.
    if (file.error() != QFileDevice::NoError) {
        sError = QStringLiteral("cannot read %1: %2").arg(sFileName, file.errorString());
        return false;
    }
    return true;
}

// Every line that is not a known section or key of the phone.
void FindUnknownLines(const QString &sFileName, const std::vector<TIniLine> &vLines,
                      const TKnownKeys &known, TFaults &faults)
{
    for (const TIniLine &line : vLines) {
        const QString sSection = QString::fromUtf8(line.baSection);
        switch (line.tKind) {
        case TIniLine::LINE_SECTION:
            if (!known.Section(line.baSection))
                faults.Add(sFileName, line.nLine, QStringLiteral("unknown section [%1]").arg(sSection));
            break;
        case TIniLine::LINE_KEY:
            // A key in an unknown section gets no fault of its own, as its header has been
            // reported already; one wrong header over ten keys gives one fault, not eleven.
            if (!line.bInSection)
                faults.Add(sFileName, line.nLine, QStringLiteral("key %1 stands before any section")
                                                      .arg(QString::fromUtf8(line.baKey)));
            else if (known.Section(line.baSection) && !known.Key(line.baSection, line.baKey))
                faults.Add(sFileName, line.nLine, QStringLiteral("unknown key %1 in section [%2]")
                                                      .arg(QString::fromUtf8(line.baKey), sSection));
            break;
        case TIniLine::LINE_OTHER:
            faults.Add(sFileName, line.nLine, QStringLiteral("neither a [section] nor a key=value line: %1")
                                                  .arg(QString::fromUtf8(line.baText)));
            break;
        }
    }
}

template <std::size_t N>
QStringList NameList(const std::array<const char *, N> &vNames)
{
    QStringList vList;
    // Empty table entries are left out, so they are neither accepted as a name nor listed in a
    // fault: "A", "", "B" gives A and B.
    for (const char *pName : vNames)
        if (*pName != '\0')
            vList << QString::fromUtf8(pName);
    return vList;
}

// The keys whose values are stored by name, and the names each takes.
struct TNamedKey {
    const char *pSection;
    const char *pKey;
    QStringList vNames;
};

const std::vector<TNamedKey> &NamedKeys()
{
    // Built on the first call and kept. NameFault compares section and key with regard to case, so
    // entries here need the loader's spelling.
    static const std::vector<TNamedKey> vKeys = {
        {"NETWORK", "CallQOS", NameList(QOS_LEVEL_NAMES)},
        {"NETWORK", "MediaQOS", NameList(QOS_LEVEL_NAMES)},
        {"NETWORK", "Transport", NameList(TRANSPORT_NAMES)},
        {"NETWORK", "MediaEncryption", NameList(MEDIA_ENCRYPTION_NAMES)},
        {"DTMF", "MODE", NameList(DTMF_MODE_NAMES)},
    };
    return vKeys;
}

// Values stored by name: a name the phone does not know would be dropped
// without a word when it loads.
QString NameFault(const QString &sSection, const QString &sKey, const QString &sValue)
{
    // Blank ends are dropped before the comparison, which then minds case: a known name in other
    // letter case is a fault.
    const QString sName = TrimSetting(sValue);
    auto quoted = [](const QStringList &vNames) {
        return QLatin1Char('"') + vNames.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    };
    // The three texts go in with one arg call, so a "%1" inside the value is printed as it stands
    // and not filled in.
    const QString sWhat = QStringLiteral("[%1] %2 = \"%3\" is none of ").arg(sSection, sKey, sName);
    // Every key of this section takes a codec name, so the key itself is not looked at. An empty
    // value is accepted, as it marks an empty slot.
    if (sSection == QLatin1String("CODECS")) {
        const QStringList vCodecs = NameList(CODEC_NAMES);
        if (sName.isEmpty() || vCodecs.contains(sName))
            return {};
        return sWhat + quoted(vCodecs) + QStringLiteral(" (or empty)");
    }
    for (const TNamedKey &named : NamedKeys())
        if (sSection == QLatin1String(named.pSection) && sKey == QLatin1String(named.pKey))
            return named.vNames.contains(sName) ? QString() : sWhat + quoted(named.vNames);
    // Keys that are not stored by name pass here; LoadFault judges their values.
    return {};
}

// What the phone's loader says of one value: empty when it takes it.
QString LoadFault(TSettingsCipher &cipher, const QString &sSection, const QString &sKey, const QString &sValue)
{
    // Loads a settings text that holds just this one value, so an exception from the loader can be
    // pinned on it. The exception decides, not the result LoadSettings returns.
    TRecordsGuard guard;
    TTextProfile profile;
    TSettingsFile settings(profile, cipher);
    try {
        settings.WriteSetting(sSection, sKey, sValue);
        (void)LoadSettings(settings);
    } catch (const std::exception &e) {
        return QStringLiteral("[%1] %2: %3").arg(sSection, sKey, QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("[%1] %2: the phone cannot read this value").arg(sSection, sKey);
    }
    return {};
}

// A value as a plain INI line gives it back: quoted when the reader would
// otherwise trim its ends or take its own quotes off.
QString PlainValue(const QString &sValue)
{
    // Must come first: front() and back() below need at least one character.
    if (sValue.isEmpty())
        return sValue;
    // These must stay the same three characters that the INI reader trims in untProfile.cpp, or a
    // value could lose its ends when read back.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); };
    const QChar cFirst = sValue.front();
    const bool bQuoted = sValue.size() >= 2 && (cFirst == QLatin1Char('"') || cFirst == QLatin1Char('\''))
                         && sValue.back() == cFirst;
    // The reader takes off one matching pair, so one added pair restores the value: "x" typed with
    // its quotes is written ""x"" and read back as "x" with them. A lone quote character needs no
    // pair, since the reader unquotes from two characters up.
    if (blank(cFirst) || blank(sValue.back()) || bQuoted)
        return QLatin1Char('"') + sValue + QLatin1Char('"');
    return sValue;
}

}  // namespace

// The first argument alone decides; a wrong number of the others is left for RunSettingsTool to
// answer with the usage text.
bool IsSettingsToolCall(const QStringList &vArguments)
{
    return !vArguments.isEmpty()
           && (vArguments.front() == QLatin1String(WRITE_SETTINGS_OPTION)
               || vArguments.front() == QLatin1String(READ_SETTINGS_OPTION));
}

// The target is not opened until every line has been checked, so a failed check leaves an existing
// file as it was. On false, sError holds the reason or the list of faults.
bool WriteSettingsFile(const QString &sPlainFile, const QString &sTarget, const QString &sPassphrase,
                       QString &sError)
{
    try {
        sError.clear();
        TKnownKeys known;
        TSettingsCipher cipher;
        if (!known.Build() || !cipher.CreateSettingsCipher(sPassphrase)) {
            sError = QStringLiteral("the settings cipher cannot be set up");
            return false;
        }
        QByteArray baPlain;
        if (!ReadWholeFile(sPlainFile, baPlain, sError))
            return false;
        // The decoder works only when its result is turned into a QString, so that is done for its
        // error flag and the text dropped. Without this check bad bytes would be replaced silently
        // and end up in the settings.
        QStringDecoder fromUtf8(QStringDecoder::Utf8);
        (void)QString(fromUtf8(baPlain));
        if (fromUtf8.hasError()) {
            sError = sPlainFile + QStringLiteral(": not UTF-8 text");
            return false;
        }

        const std::vector<TIniLine> vLines = TIniText(baPlain).Lines();
        TFaults faults;
        FindUnknownLines(sPlainFile, vLines, known, faults);
        // Filled with the phone's spelling, so the same key written in different letter case, or
        // in a repeated section, counts as given twice.
        std::map<QString, int> vFirstLine;  // "section\nkey" -> line
        TTextProfile output;
        TSettingsFile settings(output, cipher);
        for (const TIniLine &line : vLines) {
            // Lines skipped here and at the name check below have had their fault from
            // FindUnknownLines.
            if (line.tKind != TIniLine::LINE_KEY || !line.bInSection)
                continue;
            const std::optional<QString> sSection = known.Section(line.baSection);
            const std::optional<QString> sKey = known.Key(line.baSection, line.baKey);
            if (!sSection || !sKey)
                continue;
            const auto [it, bNew] = vFirstLine.emplace(*sSection + QLatin1Char('\n') + *sKey, line.nLine);
            if (!bNew) {
                faults.Add(sPlainFile, line.nLine, QStringLiteral("[%1] %2 is given twice (first on line %3)")
                                                       .arg(*sSection, *sKey).arg(it->second));
                continue;
            }
            const QString sValue = QString::fromUtf8(line.baValue);
            QString sFault = NameFault(*sSection, *sKey, sValue);
            if (sFault.isEmpty())
                sFault = LoadFault(cipher, *sSection, *sKey, sValue);
            if (!sFault.isEmpty()) {
                faults.Add(sPlainFile, line.nLine, sFault);
                continue;
            }
            // Written in the phone's spelling whatever the input used. Comments and blank lines of
            // the plain file are not carried over.
            settings.WriteSetting(*sSection, *sKey, sValue);
        }
        if (!faults.IsEmpty()) {
            sError = faults.Text();
            return false;
        }

        // The file holds the SIP password: owner only, replaced at once.
        QSaveFile target(sTarget);
        // The data goes to a temporary file that takes the target's place on commit; returning
        // before that leaves the old target. Unlike TIniProfile::Store no direct rewrite is
        // allowed, so a folder that takes no new file fails here.
        if (!target.open(QIODevice::WriteOnly)) {
            sError = QStringLiteral("cannot write %1: %2").arg(sTarget, target.errorString());
            return false;
        }
        // Set before the first byte is written, so the passwords do not lie in a file with wider
        // permissions.
        target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray &baText = output.Text().Text();
        // A short write skips the commit, and the old target stays.
        if (target.write(baText) != baText.size() || !target.commit()) {
            sError = QStringLiteral("cannot write %1: %2").arg(sTarget, target.errorString());
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        sError = QString::fromUtf8(e.what());
    } catch (...) {
        sError = QStringLiteral("unexpected failure");
    }
    return false;
}

// sPlain is filled on success alone; after a fault it is empty and sError lists what was found.
bool ReadSettingsFile(const QString &sFileName, const QString &sPassphrase, bool bShowPassword,
                      QString &sPlain, QString &sError)
{
    try {
        sPlain.clear();
        sError.clear();
        TKnownKeys known;
        TSettingsCipher cipher;
        if (!known.Build() || !cipher.CreateSettingsCipher(sPassphrase)) {
            sError = QStringLiteral("the settings cipher cannot be set up");
            return false;
        }
        QByteArray baFile;
        if (!ReadWholeFile(sFileName, baFile, sError))
            return false;
        const TIniText text(baFile);
        const std::vector<TIniLine> vLines = text.Lines();
        TFaults faults;
        FindUnknownLines(sFileName, vLines, known, faults);

        QString sOut;
        QString sOpenSection;
        std::map<QString, bool> vDone;
        for (const TIniLine &line : vLines) {
            if (line.tKind != TIniLine::LINE_KEY || !line.bInSection)
                continue;
            const std::optional<QString> sSection = known.Section(line.baSection);
            const std::optional<QString> sKey = known.Key(line.baSection, line.baKey);
            // The pair is entered in vDone only when both names are known, and later copies of it
            // are skipped: the first one is what the phone reads.
            if (!sSection || !sKey || !vDone.emplace(*sSection + QLatin1Char('\n') + *sKey, true).second)
                continue;
            // What the phone reads: the first copy of the section and key.
            QByteArray baRaw;
            // Find looks in the first copy of a section alone. A key that stands just in a second
            // copy is not found, and is left out of the output as the phone would not see it.
            if (!text.Find(line.baSection, line.baKey, baRaw))
                continue;
            QString sValue;
            // An empty stored value is taken as empty without asking the cipher.
            if (!baRaw.isEmpty() && !cipher.DecryptSetting(QString::fromUtf8(baRaw), sValue)) {
                faults.Add(sFileName, line.nLine,
                           QStringLiteral("[%1] %2 does not decrypt: the file was written with another "
                                          "%3, or the value is damaged")
                               .arg(*sSection, *sKey, QLatin1String(SETTINGS_PASSPHRASE_ENV)));
                continue;
            }
            // Written out, the text after the break would become a line of its own and be read as
            // another key or a stray line.
            if (sValue.contains(QLatin1Char('\n'))) {
                faults.Add(sFileName, line.nLine,
                           QStringLiteral("[%1] %2 holds a line break, which a plain INI line cannot")
                               .arg(*sSection, *sKey));
                continue;
            }
            // A header is written when the section changes, with a blank line before it except at
            // the start. It comes this late so that a section with nothing to print gets no
            // header.
            if (*sSection != sOpenSection) {
                sOut += (sOut.isEmpty() ? QString() : QStringLiteral("\n")) + QLatin1Char('[') + *sSection
                        + QStringLiteral("]\n");
                sOpenSection = *sSection;
            }
            // A hidden password becomes a comment line, which the INI reader passes over: feeding
            // the printed text back to WriteSettingsFile writes no such key. An empty password is
            // shown as a plain empty key, since there is nothing to hide.
            if (IsSecretKey(*sSection, *sKey) && !bShowPassword && !sValue.isEmpty())
                sOut += QStringLiteral("; %1 is set; %2 prints it\n").arg(*sKey, QLatin1String(SHOW_PASSWORD_OPTION));
            else
                sOut += *sKey + QLatin1Char('=') + PlainValue(sValue) + QLatin1Char('\n');
        }
        if (!faults.IsEmpty()) {
            sError = faults.Text();
            return false;
        }
        sPlain = sOut;
        return true;
    } catch (const std::exception &e) {
        sError = QString::fromUtf8(e.what());
    } catch (...) {
        sError = QStringLiteral("unexpected failure");
    }
    return false;
}

// Returns 0 on success, 1 when the conversion failed and 2 when the arguments are wrong. Errors
// and usage go to stderr, so stdout carries the plain settings and nothing else.
int RunSettingsTool(const QStringList &vArguments)
{
    auto print = [](std::FILE *pStream, const QString &sText) {
        const QByteArray baText = sText.toLocal8Bit();
        std::fwrite(baText.constData(), 1, static_cast<std::size_t>(baText.size()), pStream);
    };
    const QString sUsage = QStringLiteral(
        "usage: qelphone --write-settings <plain INI> <Config.vq>\n"
        "       qelphone --read-settings [--show-password] <Config.vq>\n");
    QString sError;
    if (!vArguments.isEmpty() && vArguments.front() == QLatin1String(WRITE_SETTINGS_OPTION)) {
        // The option itself is counted: option, plain file and target make three.
        if (vArguments.size() != 3) {
            print(stderr, sUsage);
            return 2;
        }
        if (!WriteSettingsFile(vArguments[1], vArguments[2], SettingsPassphrase(), sError)) {
            print(stderr, QStringLiteral("qelphone: nothing written.\n") + sError + QLatin1Char('\n'));
            return 1;
        }
        return 0;
    }
    if (!vArguments.isEmpty() && vArguments.front() == QLatin1String(READ_SETTINGS_OPTION)) {
        QStringList vRest = vArguments.mid(1);
        // removeAll takes the switch out wherever it stands, before or after the file name, and
        // its count tells whether it was given. One argument, the file, must then be left.
        const bool bShowPassword = vRest.removeAll(QLatin1String(SHOW_PASSWORD_OPTION)) > 0;
        if (vRest.size() != 1) {
            print(stderr, sUsage);
            return 2;
        }
        QString sPlain;
        if (!ReadSettingsFile(vRest.front(), SettingsPassphrase(), bShowPassword, sPlain, sError)) {
            print(stderr, sError + QLatin1Char('\n'));
            return 1;
        }
        print(stdout, sPlain);
        return 0;
    }
    // Reached when the first argument is neither option, or there is none.
    print(stderr, sUsage);
    return 2;
}
